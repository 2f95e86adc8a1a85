// The link state and actions of one row of the entry list. A single row links its entry; a group row
// links every entry of its group alike and shows no mapping prompts. The row owns its project and tags
// and how it saves; link changes here adjust them and then ask the row to save.
import { computed, reactive, ref, watch, type Ref } from 'vue'
import type { LinkType } from '../../core/api/integrations'
import type { TimeEntry, TimeEntryLink } from '../../core/records'
import { useEntryOptions } from '../../organisation/entryOptions'
import { useTagStore } from '../../organisation/stores'
import { useIntegrationStore, type EnabledInstance, type LinkedItem } from '../store'
import { coupleActivityTag, linkActivity } from './activityChoice'
import { failureText } from './failureText'
import { itemOfLink, linkTypeOf } from './linkedItem'
import { rowLinkContext, type RowLinkContext } from './lazyRowLinks'
import { mappedProject, trackerProjectFor } from './projectAdoption'
import { warnUnlinkKept } from './unlinkWarning'

export interface RowLinkHost {
  /** the row's entries, the row's own entry first */
  entries: () => TimeEntry[]
  group: boolean
  projectId: Ref<string | null>
  tagIds: Ref<string[]>
  save: () => void
}

export interface ProjectPrompt {
  instanceId: string
  trackerProjectId: string
  trackerProjectName: string
}

export interface ActivityPrompt {
  instanceId: string
  activityId: number
  activityName: string
}

const linkOf = (entry: TimeEntry | undefined, instanceId: string): TimeEntryLink | undefined =>
  entry?.links?.find((l) => l.instanceId === instanceId)

export function useRowLinks(host: RowLinkHost, { cache, notify }: RowLinkContext = rowLinkContext()) {
  const store = useIntegrationStore()
  const tags = useTagStore()
  const { hasProject } = useEntryOptions()

  const linkTypes = reactive<Record<string, LinkType>>({})
  const activities = reactive<Record<string, number | null>>({})
  const autoTags = reactive<Record<string, string>>({})
  const panelOpen = ref(false)
  const retrying = ref<string | null>(null)
  const projectPrompt = ref<ProjectPrompt | null>(null)
  const activityPrompt = ref<ActivityPrompt | null>(null)

  const own = () => host.entries()[0]
  const links = computed(() => own()?.links ?? [])
  const instances = computed(() => store.enabledWithIssueSearch)
  const hasInstances = computed(() => instances.value.length > 0)
  const canPush = (instanceId: string) => store.adapterForInstance(instanceId)?.capabilities.canPushTime ?? false

  function loadActivities(instanceId: string) {
    if (!canPush(instanceId) || cache.loaded(instanceId)) return
    // a list that fails to load stays empty; the choice then simply has no options
    cache.fetchActivities(instanceId).catch(() => {})
  }

  // What the stored links say wins over what the row remembered: they come back after every save.
  function adoptLinks() {
    for (const l of links.value) {
      if (!l.instanceId) continue
      loadActivities(l.instanceId)
      if (l.activityId != null) activities[l.instanceId] = l.activityId
      linkTypes[l.instanceId] = linkTypeOf(l)
    }
  }
  watch(() => JSON.stringify(links.value), adoptLinks)
  watch(hasInstances, (has) => has && adoptLinks(), { immediate: true })

  // A single row whose link still lacks the activity its push needs opens its panel by itself, once the
  // kinds are known.
  let panelDecided = host.group
  watch(
    hasInstances,
    (has) => {
      if (!has || panelDecided) return
      panelDecided = true
      if (links.value.some((l) => l.instanceId && canPush(l.instanceId) && l.activityId == null)) openPanel()
    },
    { immediate: true },
  )

  function openPanel() {
    panelOpen.value = true
    for (const inst of instances.value) loadActivities(inst.instanceId)
  }
  function togglePanel() {
    if (panelOpen.value) panelOpen.value = false
    else openPanel()
  }

  function sectionOf(inst: EnabledInstance) {
    const id = inst.instanceId
    const remembered = linkTypes[id]
    return {
      instanceId: id,
      name: inst.instanceName || inst.adapterName,
      canLinkProjects: inst.capabilities.canLinkProjects,
      canPushTime: inst.capabilities.canPushTime,
      linkType: remembered ?? 'issue',
      item: itemOfLink(linkOf(own(), id)),
      // until the row has linked on this instance, its project narrows the issue search
      projectId: remembered ? null : trackerProjectFor(store.getInstance(id)?.projectMappings, host.projectId.value),
      activityId: activities[id] ?? null,
      activities: cache.lists.get(id) ?? [],
    }
  }
  const sections = computed(() => instances.value.map(sectionOf))

  async function unlink(instanceId: string) {
    try {
      warnUnlinkKept(notify, await Promise.all(host.entries().map((e) => store.unlinkIssue(e.id, instanceId))))
    } catch {
      // the row keeps showing the link it still has
      return
    }
    host.save()
  }

  async function link(instanceId: string, type: LinkType, item: LinkedItem | null) {
    if (!item) return unlink(instanceId)
    linkTypes[instanceId] = type
    const inst = store.getInstance(instanceId)
    const activity = linkActivity({
      remembered: activities[instanceId],
      tagIds: host.tagIds.value,
      tagMappings: inst?.tagMappings,
      defaultFor: (p) => store.defaultActivityFor(instanceId, p),
      itemProject: mappedProject(inst?.projectMappings, item.projectId),
      rowProject: host.projectId.value,
    })
    try {
      await Promise.all(host.entries().map((e) => store.linkIssue(e.id, instanceId, item, activity, type)))
    } catch {
      return
    }
    if (activity !== null) activities[instanceId] = activity
    if (item.projectId) {
      const local = mappedProject(inst?.projectMappings, item.projectId, hasProject)
      if (local) {
        host.projectId.value = local
        projectPrompt.value = null
      } else if (item.projectName && !host.group) {
        projectPrompt.value = { instanceId, trackerProjectId: item.projectId, trackerProjectName: item.projectName }
      }
    }
    loadActivities(instanceId)
    host.save()
  }

  async function chooseActivity(instanceId: string, activityId: number | null) {
    if (!linkOf(own(), instanceId)) return
    activities[instanceId] = activityId
    if (!host.group) {
      const coupled = coupleActivityTag({
        activityId,
        tagMappings: store.getInstance(instanceId)?.tagMappings,
        tagExists: (id) => tags.tags.some((t) => t.id === id),
        autoTag: autoTags[instanceId] ?? null,
        tagIds: host.tagIds.value,
      })
      host.tagIds.value = coupled.tagIds
      if (coupled.autoTag) autoTags[instanceId] = coupled.autoTag
      else delete autoTags[instanceId]
      const name = activityId === null ? undefined : cache.lists.get(instanceId)?.find((a) => a.id === activityId)?.name
      if (activityId !== null && coupled.unmapped && name) activityPrompt.value = { instanceId, activityId, activityName: name }
      else if (activityPrompt.value?.instanceId === instanceId) activityPrompt.value = null
    }
    try {
      await Promise.all(
        host.entries().map((e) => {
          const l = linkOf(e, instanceId)
          const item = itemOfLink(l)
          return item ? store.linkIssue(e.id, instanceId, item, activityId, linkTypeOf(l)) : Promise.resolve()
        }),
      )
    } catch {
      // the next reload shows the activity the link really has
    }
    host.save()
  }

  /** The unmapped-activity prompt made a tag for the activity: it becomes the auto-tag. */
  function activityTagMapped(instanceId: string, tagId: string) {
    if (!host.tagIds.value.includes(tagId)) host.tagIds.value = [...host.tagIds.value, tagId]
    autoTags[instanceId] = tagId
    activityPrompt.value = null
    host.save()
  }

  /** The unmapped-project prompt tied the tracker project to a local one: the row takes it. */
  function projectMapped(projectId: string) {
    host.projectId.value = projectId
    projectPrompt.value = null
    host.save()
  }

  async function retry(instanceId: string) {
    if (retrying.value) return
    retrying.value = instanceId
    try {
      const entries = host.entries()
      const [mine, ...others] = await Promise.allSettled(entries.map((e) => store.retryPush(e.id, instanceId)))
      others.forEach((r, i) => {
        if (r.status === 'fulfilled' && r.value.link) Object.assign(linkOf(entries[i + 1], instanceId) ?? {}, r.value.link)
      })
      if (mine.status === 'rejected') throw mine.reason
      const answer = mine.value
      const ownLink = linkOf(entries[0], instanceId)
      if (answer.link && ownLink) Object.assign(ownLink, answer.link)
      if (answer.ok) notify('Synced', 'primary')
      else notify('Sync failed', 'error', answer.error)
    } catch (e) {
      notify('Retry failed', 'error', failureText(e))
    } finally {
      retrying.value = null
    }
  }

  return {
    links,
    hasInstances,
    sections,
    panelOpen,
    togglePanel,
    retrying,
    projectPrompt,
    activityPrompt,
    link,
    unlink,
    chooseActivity,
    activityTagMapped,
    projectMapped,
    retry,
  }
}

export type RowLinks = ReturnType<typeof useRowLinks>
