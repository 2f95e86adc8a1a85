// The item a picker shows and hands on, read back from a stored entry link, and the plain item of a
// search result.
import type { LinkTarget, LinkType } from '../../core/api/integrations'
import type { TimeEntryLink } from '../../core/records'
import type { LinkedItem } from '../store'

export function itemOfLink(link: TimeEntryLink | undefined | null): LinkedItem | null {
  if (!link) return null
  return {
    id: link.externalIssueId,
    key: link.externalIssueKey,
    title: link.externalIssueTitle ?? '',
    url: link.externalIssueUrl ?? '',
    ...(link.externalProjectName ? { projectName: link.externalProjectName } : {}),
  }
}

export function itemOfTarget(target: LinkTarget): LinkedItem {
  const item: LinkedItem = { id: target.id, key: target.key, title: target.title, url: target.url }
  if (target.projectId) item.projectId = target.projectId
  if (target.projectName) item.projectName = target.projectName
  return item
}

export function linkTypeOf(link: Pick<TimeEntryLink, 'linkType'> | undefined | null): LinkType {
  return link?.linkType === 'project' ? 'project' : 'issue'
}
