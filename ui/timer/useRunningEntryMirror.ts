// Copies the running entry into the timer fields whenever it changes (started or edited here or
// elsewhere), and clears them once it stops.
import { ref, watch } from 'vue'
import { entryTagIds, isBillable, type TimeEntry } from '../core/records'
import { useTimerStore } from '../core/stores/timer'
import { useProjectStore } from '../organisation/stores'
import type { TimerLinkSection } from './linkSection'

export function useRunningEntryMirror(links: TimerLinkSection, onStopped: () => void) {
  const timer = useTimerStore()
  const projects = useProjectStore()
  /** The running entry whose description the user is typing; adoption leaves that text alone. */
  const typingFor = ref<string | null>(null)
  let lastAdoptedId: string | null = null
  // Whether the bar was idle since the last entry it showed: the next entry is one that just started,
  // which takes over the activities and links chosen for it beforehand.
  let idleSeen = false

  // While the project list could not be loaded, an entry's project is not known to be gone: keeping it
  // keeps the next sync from removing it from the entry.
  const knownProject = (id: string | null) =>
    id && (projects.failed || projects.projects.some((p) => p.id === id)) ? id : null

  function adopt(entry: TimeEntry | null = timer.current) {
    if (!entry) {
      idleSeen = true
      // Only a timer that stopped clears the bar; what was typed before any timer ran stays.
      if (lastAdoptedId !== null) {
        lastAdoptedId = null
        timer.resetFields()
        links.clearPendingState()
        onStopped()
      }
      return
    }
    const started = idleSeen && lastAdoptedId !== entry.id
    idleSeen = false
    const snapshot = started ? links.snapshotActivityIds() : null
    links.beginEntryAdoption()
    if (typingFor.value !== entry.id) timer.description = entry.description ?? ''
    timer.projectId = knownProject(entry.projectId)
    const ids = entryTagIds(entry)
    const same = ids.length === timer.tagIds.length && ids.every((id) => timer.tagIds.includes(id))
    if (!same) timer.tagIds = ids
    timer.billable = isBillable(entry)
    lastAdoptedId = entry.id
    links.syncActivityIdsFromEntry(entry)
    links.endEntryAdoption()
    if (started) {
      links.restoreActivityIds(snapshot)
      if (links.hasPendingLinks()) void links.applyPendingLinks(entry.id).catch(() => {})
    }
  }

  watch(() => timer.current, (entry) => adopt(entry), { deep: true })
  watch([() => projects.projects, () => timer.projectId], ([list, id]) => {
    if (list.length && id && !list.some((p) => p.id === id)) {
      timer.projectId = null
      void timer.syncIfRunning().catch(() => {})
    }
  })

  return { typingFor, adopt, knownProject }
}
