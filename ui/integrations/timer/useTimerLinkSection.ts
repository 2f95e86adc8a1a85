// The state behind the timer's link section: per instance the chosen activity, link type and the tag that
// activity put among the timer's tags; the links chosen before a timer runs; which lines are open. It also
// is what the timer bar calls around starting, stopping and adopting a running entry.
import { computed, nextTick, reactive, ref, watch } from 'vue'
import type { LinkType } from '../../core/api/integrations'
import type { EntrySuggestion, TimeEntry } from '../../core/records'
import { useTimerStore } from '../../core/stores/timer'
import type { Notifier } from '../../core/toast'
import type { TimerLinkSection } from '../../timer/linkSection'
import { useTagStore } from '../../organisation/stores'
import { useActivityCache } from '../activityCache'
import { coupleActivityTag, tagActivity } from '../links/activityChoice'
import { failureText } from '../links/failureText'
import { itemOfLink } from '../links/linkedItem'
import { warnUnlinkKept } from '../links/unlinkWarning'
import { useIntegrationStore, type LinkedItem } from '../store'
import { resolveActivity } from './activityRules'
import { pruneExpanded, readExpanded, writeExpanded } from './expandedSet'
import {
  buildPendingLink,
  dropPendingLink,
  entryLinkFor,
  linkInstanceKey,
  pendingFromSuggestion,
  putPendingLink,
  withPendingActivity,
  type PendingLink,
} from './pendingLinks'
import { useSectionPrompts } from './useSectionPrompts'

export function useTimerLinkSection(notify: Notifier) {
  const store = useIntegrationStore()
  const timer = useTimerStore()
  const tags = useTagStore()
  const cache = useActivityCache()

  const activities = reactive<Record<string, number>>({})
  const linkTypes = reactive<Record<string, LinkType>>({})
  const pending = ref<PendingLink[]>([])
  const explicit = reactive(new Set<string>())
  const autoTags: Record<string, string> = {}
  const expanded = ref<string[]>(readExpanded())
  // Set for one render tick around a hand choice and around copying a running entry into the fields, so
  // that the watchers below do not answer those changes with a resolution of their own.
  let userSet = false
  let adopting = false

  const enabled = computed(() => store.enabledWithIssueSearch)
  const enabledOne = (id: string) => enabled.value.find((e) => e.instanceId === id)
  const canPush = (id: string) => !!enabledOne(id)?.capabilities.canPushTime
  const activityOf = (id: string): number | null => activities[id] ?? null
  const quietSync = () => void timer.syncIfRunning().catch(() => {})

  const prompts = useSectionPrompts((instanceId, tagId) => {
    autoTags[instanceId] = tagId
  })

  /** Activities exist only on kinds that push time; a failed load leaves the choice empty. */
  function loadActivities(id: string): Promise<unknown> {
    if (!canPush(id)) return Promise.resolve()
    return cache.fetchActivities(id).catch(() => [])
  }
  const activityName = (id: string, activityId: number) => cache.lists.get(id)?.find((a) => a.id === activityId)?.name

  function setActivity(id: string, activityId: number | null) {
    if (activityId === null) delete activities[id]
    else activities[id] = activityId
  }

  /** Keeps the instance's tag among the timer's tags; whether the timer's tags changed. */
  function couple(id: string, withPrompt: boolean): boolean {
    const activityId = activityOf(id)
    const result = coupleActivityTag({
      activityId,
      tagMappings: store.getInstance(id)?.tagMappings,
      tagExists: (tagId) => tags.tags.some((t) => t.id === tagId),
      autoTag: autoTags[id] ?? null,
      tagIds: timer.tagIds,
    })
    if (result.autoTag) autoTags[id] = result.autoTag
    else delete autoTags[id]
    if (result.changed) timer.tagIds = result.tagIds
    if (withPrompt) {
      const name = activityId !== null && result.unmapped ? activityName(id, activityId) : undefined
      if (activityId !== null && name !== undefined) prompts.showActivity(id, activityId, name)
      else prompts.dropActivity(id)
    }
    return result.changed
  }

  function resolved(id: string): number | null {
    return resolveActivity({
      tagMappings: store.getInstance(id)?.tagMappings,
      tagIds: timer.tagIds,
      linkActivityId: entryLinkFor(timer.current, id)?.activityId,
      defaultActivity: store.defaultActivityFor(id, timer.projectId),
    })
  }

  /** A tracker item's project mapped to a local one becomes the timer's project; else offer the mapping. */
  function adoptProject(id: string, item: LinkedItem) {
    if (!item.projectId) return
    if (!prompts.adoptMappedProject(id, item.projectId) && item.projectName) {
      prompts.showProject(id, item.projectId, item.projectName)
    }
  }

  // ---- choosing an item and an activity on a line

  async function link(id: string, type: LinkType, item: LinkedItem | null): Promise<void> {
    if (item) {
      linkTypes[id] = type
      if (!userSet && !explicit.has(id) && activityOf(id) === null) {
        const fallback = store.defaultActivityFor(id, timer.projectId)
        if (fallback !== null) {
          setActivity(id, fallback)
          void loadActivities(id)
          couple(id, false)
        }
      }
    }
    const entry = timer.current
    if (!entry) {
      if (item) {
        const kind = enabledOne(id)?.adapterId ?? store.adapterForInstance(id)?.id ?? ''
        pending.value = putPendingLink(pending.value, buildPendingLink(kind, id, type, item, activityOf(id)))
        adoptProject(id, item)
      } else {
        pending.value = dropPendingLink(pending.value, id)
        prompts.dropProject(id)
      }
      return
    }
    try {
      if (item) {
        await store.linkIssue(entry.id, id, item, activityOf(id), type)
        adoptProject(id, item)
        await timer.syncIfRunning()
      } else {
        warnUnlinkKept(notify, [await store.unlinkIssue(entry.id, id)])
        prompts.dropProject(id)
      }
    } catch (e) {
      notify('Failed to link', 'error', failureText(e))
    }
    await timer.fetchCurrent()
  }

  function chooseActivity(id: string, activityId: number | null): void {
    userSet = true
    void nextTick(() => (userSet = false))
    setActivity(id, activityId)
    if (activityId === null) explicit.delete(id)
    else explicit.add(id)
    const tagsChanged = couple(id, true)
    pending.value = withPendingActivity(pending.value, id, activityId)
    const entry = timer.current
    const stored = entryLinkFor(entry, id)
    if (entry && stored) {
      void (async () => {
        await store.linkIssue(entry.id, id, itemOfLink(stored)!, activityId, stored.linkType ?? linkTypes[id] ?? 'issue')
        await timer.syncIfRunning()
        await timer.fetchCurrent()
      })().catch(() => {})
    } else if (tagsChanged) {
      // the tag the activity brought along belongs to the running entry too
      quietSync()
    }
  }

  // ---- automatic resolution

  // Runs synchronously with the change, so that activities and auto-tags are settled before the running
  // entry is updated with the new project.
  watch(
    () => timer.projectId,
    () => {
      if (userSet || adopting) return
      let tagsChanged = false
      let persisted = false
      const entry = timer.current
      for (const e of enabled.value) {
        const id = e.instanceId
        if (!e.capabilities.canPushTime || explicit.has(id)) continue
        const next = resolved(id)
        if (next === null) continue
        const before = activityOf(id)
        setActivity(id, next)
        void loadActivities(id)
        if (couple(id, false)) tagsChanged = true
        if (next === before) continue
        pending.value = withPendingActivity(pending.value, id, next)
        const stored = entryLinkFor(entry, id)
        if (entry && stored) {
          persisted = true
          void store
            .linkIssue(entry.id, id, itemOfLink(stored)!, next, stored.linkType ?? linkTypes[id] ?? 'issue')
            .then(() => timer.syncIfRunning())
            .catch(() => {})
        }
      }
      if (tagsChanged && !persisted) quietSync()
    },
    { flush: 'sync' },
  )

  watch(
    () => timer.tagIds.join('\n'),
    () => {
      if (userSet || adopting) return
      for (const id of expanded.value) {
        if (!enabledOne(id)) continue
        // with nothing to resolve to, a chosen activity stays rather than being wiped by an unrelated tag
        const next = resolved(id)
        if (next !== null) setActivity(id, next)
      }
    },
  )

  // ---- lines

  function toggleExpanded(id: string): void {
    if (expanded.value.includes(id)) expanded.value = expanded.value.filter((x) => x !== id)
    else {
      expanded.value = [...expanded.value, id]
      void loadActivities(id)
    }
    writeExpanded(expanded.value)
  }

  /** The running entry's link for the instance, else the one waiting for the next start. */
  function currentLink(id: string) {
    return entryLinkFor(timer.current, id) ?? pending.value.find((p) => p.instanceId === id) ?? null
  }

  // ---- what the timer bar calls

  function syncActivityIdsFromEntry(entry: TimeEntry): void {
    for (const l of entry.links ?? []) {
      const id = linkInstanceKey(l)
      if (!id) continue
      if (l.activityId != null) {
        activities[id] = l.activityId
        void loadActivities(id)
      }
      linkTypes[id] = l.linkType ?? 'issue'
    }
  }

  async function applyPendingLinks(entryId: string): Promise<void> {
    const applying = [...pending.value]
    for (const p of applying) {
      try {
        await store.linkIssue(entryId, p.instanceId, itemOfLink(p)!, activityOf(p.instanceId) ?? p.activityId ?? null, p.linkType ?? 'issue')
      } catch {
        // the other links still go; the entry's chips show which one is missing
      }
    }
    pending.value = pending.value.filter((p) => !applying.includes(p))
    await timer.fetchCurrent()
    if (timer.current) syncActivityIdsFromEntry(timer.current)
  }

  function applyFromSuggestion(suggestion: EntrySuggestion): void {
    const links = pendingFromSuggestion(suggestion.links, enabled.value)
    pending.value = links
    // after the suggestion's project and tags have been reacted to, its own activities win
    void nextTick(() => {
      for (const p of links) {
        const id = p.instanceId
        linkTypes[id] = p.linkType
        const activityId = p.activityId ?? tagActivity(suggestion.tagIds ?? [], store.getInstance(id)?.tagMappings)
        if (activityId !== null) activities[id] = activityId
        void loadActivities(id)
      }
    })
  }

  function clearPendingState(): void {
    for (const id of Object.keys(activities)) delete activities[id]
    for (const id of Object.keys(linkTypes)) delete linkTypes[id]
    pending.value = []
    explicit.clear()
    // A tag an activity added has nothing left to stand for; the fields were just emptied, but a
    // resolution answering that emptying may have put one back.
    const added = Object.values(autoTags)
    for (const id of Object.keys(autoTags)) delete autoTags[id]
    if (added.some((t) => timer.tagIds.includes(t))) timer.tagIds = timer.tagIds.filter((t) => !added.includes(t))
  }

  async function preLoadActivities(): Promise<void> {
    const ids = enabled.value.map((e) => e.instanceId)
    // without the list (not loaded, or nothing enabled) no stored line can be judged gone
    if (!ids.length) return
    const { ids: kept, dropped } = pruneExpanded(expanded.value, ids)
    if (dropped) {
      expanded.value = kept
      writeExpanded(kept)
    }
    await Promise.all(kept.map(loadActivities))
  }

  const section: TimerLinkSection = {
    pendingLinkCount: () => pending.value.length,
    hasPendingLinks: () => pending.value.length > 0,
    applyPendingLinks,
    clearPendingState,
    applyFromSuggestion,
    beginEntryAdoption: () => {
      adopting = true
    },
    endEntryAdoption: () => {
      void nextTick(() => (adopting = false))
    },
    syncActivityIdsFromEntry,
    snapshotActivityIds: () => ({ ...activities }),
    restoreActivityIds: (snapshot: unknown) => {
      if (snapshot && typeof snapshot === 'object') Object.assign(activities, snapshot)
    },
    preLoadActivities,
  }

  return {
    ...section,
    enabled,
    activities,
    linkTypes,
    pending,
    expanded,
    activityLists: cache.lists,
    prompts,
    isExplicit: (id: string) => explicit.has(id),
    currentLink,
    activityName,
    toggleExpanded,
    link,
    chooseActivity,
  }
}

export type TimerLinkSectionState = ReturnType<typeof useTimerLinkSection>
