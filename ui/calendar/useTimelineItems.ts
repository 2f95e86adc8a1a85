// The recorded entries and planned blocks of a week or a day, the running timer's live block among them,
// and the change of one item's times (a dragged edge) with its outcome.
import { computed, onBeforeUnmount, ref, shallowRef, watch } from 'vue'
import { errorText } from '../core/api/client'
import { listScheduled, updateScheduled } from '../core/api/calendar'
import { listEntries, updateEntry } from '../core/api/timeEntries'
import type { ScheduledEntry, TimeEntry } from '../core/records'
import { revision, requestRefresh } from '../core/revision'
import { markStart, measureRendered } from '../reports/renderTiming'
import { useSessionStore } from '../core/stores/session'
import { useTimerStore } from '../core/stores/timer'
import { useWorkspaceStore } from '../core/stores/workspace'
import { useNotify } from '../core/toast'
import { addDays, localDayStart } from './dates'
import type { CalendarItem } from './timeline'

export interface TimelineRange {
  /** First and last local date shown. */
  first: string
  last: string
  limit: number
}

const fromEntry = (e: TimeEntry): CalendarItem => ({
  type: 'actual', id: e.id, startTime: e.startTime, endTime: e.endTime, duration: e.duration,
  description: e.description, projectId: e.projectId, project: e.project ? { name: e.project.name, color: e.project.color } : null,
})
const fromPlan = (e: ScheduledEntry): CalendarItem => ({
  type: 'scheduled', id: e.id, startTime: e.startTime, endTime: e.endTime, duration: e.duration,
  description: e.description, projectId: e.projectId, project: e.project ?? null,
})

export function useTimelineItems(range: () => TimelineRange, memberId: () => string | null) {
  const timer = useTimerStore()
  const session = useSessionStore()
  const workspaces = useWorkspaceStore()
  const notify = useNotify()
  const entries = shallowRef<TimeEntry[]>([])
  const plans = shallowRef<ScheduledEntry[]>([])
  const loading = ref(true)
  const failed = ref(false)
  const failure = shallowRef<unknown>(null)
  const now = ref(Date.now())
  const clock = setInterval(() => (now.value = Date.now()), 30_000)
  onBeforeUnmount(() => clearInterval(clock))

  let sent = 0
  async function load(opts: { quiet?: boolean } = {}): Promise<void> {
    const seq = ++sent
    const r = range()
    // from the day before, so an entry that runs past midnight into the first day is drawn there too
    const query = {
      from: localDayStart(addDays(r.first, -1)).toISOString(),
      to: new Date(localDayStart(addDays(r.last, 1)).getTime() - 1).toISOString(),
      memberId: memberId() ?? undefined,
    }
    if (!opts.quiet) loading.value = true
    try {
      const [page, planned] = await Promise.all([listEntries({ ...query, limit: r.limit }), listScheduled(query)])
      if (seq !== sent) return
      markStart('timeline-arrived')
      entries.value = page.entries
      plans.value = planned
      failed.value = false
      failure.value = null
      measureRendered('timeline-arrived', 'timeline-render')
    } catch (e) {
      if (seq !== sent) return
      failed.value = true
      failure.value = e
    } finally {
      if (seq === sent) loading.value = false
    }
  }

  watch(() => [range().first, range().last, memberId()], () => void load(), { immediate: true })
  watch(revision, () => void load({ quiet: true }))

  const items = computed<CalendarItem[]>(() => {
    const list = entries.value.map(fromEntry)
    // the running timer as the timer store knows it, so its block appears, grows and ends without a reload
    const running = timer.current
    const mine = !memberId() || memberId() === session.user?.id
    const here = running && running.workspaceId === workspaces.activeId && mine
    const merged = here && running ? [...list.filter((i) => i.id !== running.id), fromEntry(running)] : list
    return [...merged, ...plans.value.map(fromPlan)]
  })

  /** Sends an item's new times; a refusal restores the drawn block and says why. */
  async function changeTimes(item: CalendarItem, times: { startTime: string; endTime: string }): Promise<void> {
    const duration = Math.round((Date.parse(times.endTime) - Date.parse(times.startTime)) / 1000)
    // shown at once where it was dropped; the reload after the answer brings the service's word
    if (item.type === 'actual') {
      entries.value = entries.value.map((e) => (e.id === item.id ? { ...e, ...times, duration } : e))
    } else {
      plans.value = plans.value.map((e) => (e.id === item.id ? { ...e, ...times, duration } : e))
    }
    try {
      if (item.type === 'actual') {
        await updateEntry(item.id, times)
        requestRefresh()
      } else {
        await updateScheduled(item.id, times)
      }
    } catch (e) {
      notify(item.type === 'actual' ? 'Failed to update entry' : 'Failed to update planned entry', 'error', errorText(e))
    }
    await load({ quiet: true })
  }

  return { items, loading, failed, failure, now, load, changeTimes }
}
