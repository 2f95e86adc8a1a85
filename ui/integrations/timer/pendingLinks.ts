// Links chosen while no timer runs, kept until a timer starts and then sent for the new entry; and the
// conversions between stored links and the items the pickers work with.
import type { LinkType } from '../../core/api/integrations'
import type { EntrySuggestion, TimeEntry, TimeEntryLink } from '../../core/records'
import type { EnabledInstance, LinkedItem } from '../store'

export interface PendingLink {
  /** the kind's id */
  integrationId: string
  instanceId: string
  linkType: LinkType
  externalIssueId: string
  externalIssueKey: string
  externalIssueTitle: string
  externalIssueUrl: string
  externalProjectName?: string
  activityId?: number
}

export function buildPendingLink(
  integrationId: string,
  instanceId: string,
  linkType: LinkType,
  item: LinkedItem,
  activityId: number | null | undefined,
): PendingLink {
  return {
    integrationId,
    instanceId,
    linkType,
    externalIssueId: item.id,
    externalIssueKey: item.key,
    externalIssueTitle: item.title,
    externalIssueUrl: item.url,
    ...(item.projectName ? { externalProjectName: item.projectName } : {}),
    ...(activityId != null ? { activityId } : {}),
  }
}

/** The list with the instance's link replaced where it stood (or added at the end): one per instance. */
export function putPendingLink(list: readonly PendingLink[], link: PendingLink): PendingLink[] {
  const at = list.findIndex((p) => p.instanceId === link.instanceId)
  if (at < 0) return [...list, link]
  return list.map((p, i) => (i === at ? link : p))
}

export function dropPendingLink(list: readonly PendingLink[], instanceId: string): PendingLink[] {
  return list.filter((p) => p.instanceId !== instanceId)
}

/** The list with the instance's link (if any) carrying `activityId`, or no activity when it is null. */
export function withPendingActivity(list: readonly PendingLink[], instanceId: string, activityId: number | null): PendingLink[] {
  return list.map((p) => {
    if (p.instanceId !== instanceId) return p
    const next: PendingLink = { ...p }
    if (activityId === null) delete next.activityId
    else next.activityId = activityId
    return next
  })
}

/** Which instance a stored link belongs to; links from before instances existed only name their kind. */
export const linkInstanceKey = (link: TimeEntryLink): string | undefined => link.instanceId || link.integrationId

export function entryLinkFor(entry: TimeEntry | null | undefined, instanceId: string): TimeEntryLink | undefined {
  return entry?.links?.find((l) => linkInstanceKey(l) === instanceId)
}

/** What a line shows for its item: a tracker project by its title, an issue by its key. */
export function itemLabel(link: { linkType?: LinkType; externalIssueKey: string; externalIssueTitle?: string | null }): string {
  return link.linkType === 'project' ? link.externalIssueTitle || link.externalIssueKey : link.externalIssueKey
}

/**
 * A suggestion's links as pending links. A link that names only its kind goes to the first enabled
 * instance of that kind; one whose instance is not among the enabled ones has nowhere to go and is left out,
 * as is a second link for the same instance.
 */
export function pendingFromSuggestion(
  links: EntrySuggestion['links'],
  enabled: readonly EnabledInstance[],
): PendingLink[] {
  const out: PendingLink[] = []
  for (const l of links ?? []) {
    const instance = l.instanceId
      ? enabled.find((e) => e.instanceId === l.instanceId)
      : enabled.find((e) => e.adapterId === l.integrationId)
    if (!instance || out.some((p) => p.instanceId === instance.instanceId)) continue
    out.push({
      integrationId: l.integrationId || instance.adapterId,
      instanceId: instance.instanceId,
      linkType: l.linkType ?? 'issue',
      externalIssueId: l.externalIssueId,
      externalIssueKey: l.externalIssueKey,
      externalIssueTitle: l.externalIssueTitle ?? '',
      externalIssueUrl: l.externalIssueUrl ?? '',
      ...(l.externalProjectName ? { externalProjectName: l.externalProjectName } : {}),
      ...(l.activityId != null ? { activityId: l.activityId } : {}),
    })
  }
  return out
}
