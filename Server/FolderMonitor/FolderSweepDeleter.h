#pragma once
// One walk of a retention sweep: deletes the files of a folder tree whose
// last write is older than the cutoff (and that match the pattern, when one
// is given), then, when asked, the subfolders left empty. Every deletion and
// every failure becomes a record.
//
// The walk never follows a symbolic link below the folder it was given:
// entries are judged by their own status (a link is a file here, with its
// own time), a subfolder is opened relative to its parent and refused when
// it has become a link meanwhile, and a link that qualifies is removed as a
// link; its target is never touched. Read-only means the owner may not
// write the file.

#include "Server/FolderMonitor/FolderSweepResult.h"
#include "Server/FolderMonitor/FolderTreeNode.h"
#include "platform/SystemTime.h"

#include <string>
#include <vector>

class CFolderSweepDeleter {
public:
	// The code recorded for an old read-only file kept because read-only
	// files are not to be removed.
	static constexpr DWORD kErrorFileReadOnly = ERROR_FILE_READ_ONLY;

	// The pattern is referred to, not copied: it must outlive the deleter.
	CFolderSweepDeleter(const std::wstring& pattern, bool deleteEmptyFolders, bool includeSubfolders,
		bool removeReadOnly, FileTimeTicks cutoff);

	// Walks the tree below the folder and returns the records: the files in
	// the order the folders were handled (each folder before its
	// subfolders, depth first), then the removed folders, deepest first.
	// The folder itself is never removed.
	std::vector<CFolderSweepRecord> run(const std::wstring& rootFolder);

	// Handles the entries of the one folder open as folderFd, and adds its
	// subfolders to the node when subfolders are included.
	void deleteMatching(CFolderTreeNode& node, int folderFd);

	// Walks into the subfolders already added to the node (each opened
	// relative to folderFd, and passed over when it is no folder by then,
	// a link included) and handles them and theirs, depth first.
	void visitChildren(CFolderTreeNode& node, int folderFd);

	// What the walk recorded so far.
	const std::vector<CFolderSweepRecord>& records() const { return m_records; }

private:
	void visit(CFolderTreeNode& node, int folderFd);
	void removeEmptyFolders(const CFolderTreeNode& node, int folderFd);
	void handleFile(const std::wstring& path, int folderFd, const std::string& name, unsigned mode);
	bool matchesPattern(const std::wstring& path) const;

	const std::wstring& m_pattern;
	const bool m_deleteEmptyFolders;
	const bool m_includeSubfolders;
	const bool m_removeReadOnly;
	const FileTimeTicks m_cutoff;
	FileTimeTicks m_lastWriteTime = 0; // of the entry being looked at
	std::vector<CFolderSweepRecord> m_records;
};
