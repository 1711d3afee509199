#pragma once
// One folder of a retention sweep's walk. The root's name is the swept
// folder's full path; every other node's name is one subfolder name. A node
// owns its children; the link to the parent does not own it.

#include <memory>
#include <string>
#include <vector>

class CFolderTreeNode {
public:
	// systemName is the name as the file system spells it (the root's path
	// included); empty means the UTF-8 form of name.
	explicit CFolderTreeNode(std::wstring name, std::string systemName = {}, const CFolderTreeNode* parent = nullptr);

	CFolderTreeNode(const CFolderTreeNode&) = delete;
	CFolderTreeNode& operator=(const CFolderTreeNode&) = delete;

	// Appends a child after the last one and returns it.
	CFolderTreeNode& addChild(const std::wstring& name, const std::string& systemName = {});

	// The root's path, then each name down to this node, joined with the
	// path separator.
	std::wstring getPath() const;

	const std::wstring& getName() const { return m_name; }
	const std::string& getSystemName() const { return m_systemName; }
	const CFolderTreeNode* getParent() const { return m_parent; }
	// In the order they were added.
	const std::vector<std::shared_ptr<CFolderTreeNode>>& getChildren() const { return m_children; }

private:
	const CFolderTreeNode* m_parent;
	std::vector<std::shared_ptr<CFolderTreeNode>> m_children;
	std::wstring m_name;
	std::string m_systemName;
};
