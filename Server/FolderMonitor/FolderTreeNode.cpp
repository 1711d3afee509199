#include "Server/FolderMonitor/FolderTreeNode.h"

#include "shared/File/NativePath.h"
#include "shared/File/PathParts.h"

#include <utility>

CFolderTreeNode::CFolderTreeNode(std::wstring name, std::string systemName, const CFolderTreeNode* parent)
	: m_parent(parent), m_name(std::move(name)), m_systemName(std::move(systemName))
{
	if (m_systemName.empty())
		m_systemName = filepath::toNative(m_name);
}

CFolderTreeNode& CFolderTreeNode::addChild(const std::wstring& name, const std::string& systemName)
{
	m_children.push_back(std::make_shared<CFolderTreeNode>(name, systemName, this));
	return *m_children.back();
}

std::wstring CFolderTreeNode::getPath() const
{
	if (!m_parent)
		return m_name;
	return joinPath(m_parent->getPath(), m_name);
}
