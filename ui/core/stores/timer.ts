// The single shared copy of the running entry, the timer fields of the timer bar, the one-second
// tick and the start/stop/continue operations every view shares.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { apiFetch, errorStatus } from '../api'
import { formatDuration } from '../format'
import { entryTagIds, isBillable, type EntryPage, type TimeEntry, type TimeEntryWrite } from '../records'
import { requestRefresh } from '../revision'

export type FocusTarget = 'description' | 'project' | 'tags' | null
type ToggleHandler = () => Promise<void>

export class TimerAlreadyRunningError extends Error {
  readonly code = 'TIMER_ALREADY_RUNNING'
  constructor() {
    super('Timer already running')
  }
}

// Called on every whole minute of a running timer (the reminder check hooks in here).
const minuteListeners = new Set<(running: boolean) => void>()
export function onTimerMinute(fn: (running: boolean) => void): () => void {
  minuteListeners.add(fn)
  return () => minuteListeners.delete(fn)
}

export const useTimerStore = defineStore('timer-current', () => {
  const current = ref<TimeEntry | null>(null)
  const elapsed = ref(0)
  const description = ref('')
  const projectId = ref<string | null>(null)
  const tagIds = ref<string[]>([])
  const billable = ref(true)
  const focusTarget = ref<FocusTarget>(null)

  const isRunning = computed(() => current.value !== null)
  const formattedTime = computed(() => formatDuration(elapsed.value))

  let tick: ReturnType<typeof setInterval> | null = null
  let toggleHandler: ToggleHandler | null = null

  function computeElapsed() {
    if (!current.value) return
    const secs = Math.max(0, Math.floor((Date.now() - new Date(current.value.startTime).getTime()) / 1000))
    elapsed.value = secs
    if (secs % 60 === 0) minuteListeners.forEach((fn) => fn(true))
  }

  function stopTick() {
    if (tick) clearInterval(tick)
    tick = null
    elapsed.value = 0
  }

  function startTick() {
    stopTick()
    if (!current.value) return
    computeElapsed()
    tick = setInterval(computeElapsed, 1000)
  }

  function setCurrent(entry: TimeEntry | null) {
    const sameStart = entry && current.value && entry.id === current.value.id && entry.startTime === current.value.startTime
    current.value = entry
    if (!entry) stopTick()
    else if (!sameStart || !tick) startTick()
  }

  async function fetchCurrent(): Promise<void> {
    try {
      const entry = await apiFetch<TimeEntry | null>('/api/time-entries/current')
      setCurrent(entry && typeof entry === 'object' && entry.id ? entry : null)
    } catch {
      setCurrent(null)
    }
  }

  async function start(body: TimeEntryWrite = {}): Promise<TimeEntry> {
    try {
      const entry = await apiFetch<TimeEntry>('/api/time-entries/start', { method: 'POST', body })
      current.value = entry
      startTick()
      return entry
    } catch (e) {
      if (errorStatus(e) === 409) {
        await fetchCurrent()
        throw new TimerAlreadyRunningError()
      }
      throw e
    }
  }

  async function stop(): Promise<TimeEntry> {
    const entry = await apiFetch<TimeEntry>('/api/time-entries/stop', { method: 'POST' })
    current.value = null
    stopTick()
    requestRefresh()
    return entry
  }

  async function discard(): Promise<void> {
    const entry = current.value
    if (!entry) return
    await apiFetch(`/api/time-entries/${encodeURIComponent(entry.id)}`, { method: 'DELETE' })
    if (current.value?.id === entry.id) {
      current.value = null
      stopTick()
    }
    requestRefresh()
  }

  // Edits of the running entry go out one at a time: requests sent side by side may reach the service in
  // any order, and an older text arriving last would overwrite the newer one (a typed letter lost). While
  // one is on its way, later edits merge into a single follow-up that carries the newest values.
  let updateChain: Promise<unknown> = Promise.resolve()
  let queuedUpdate: { body: TimeEntryWrite; settled: Promise<TimeEntry | null> } | null = null

  function updateCurrent(body: TimeEntryWrite): Promise<TimeEntry | null> {
    if (queuedUpdate) {
      queuedUpdate.body = { ...queuedUpdate.body, ...body }
      return queuedUpdate.settled
    }
    const mine: { body: TimeEntryWrite; settled: Promise<TimeEntry | null> } = { body, settled: Promise.resolve(null) }
    mine.settled = updateChain.then(() => {
      if (queuedUpdate === mine) queuedUpdate = null
      return sendUpdate(mine.body)
    })
    queuedUpdate = mine
    updateChain = mine.settled.catch(() => undefined)
    return mine.settled
  }

  async function sendUpdate(body: TimeEntryWrite): Promise<TimeEntry | null> {
    const entry = current.value
    if (!entry) return null
    const updated = await apiFetch<TimeEntry>(`/api/time-entries/${encodeURIComponent(entry.id)}`, { method: 'PUT', body })
    // A late answer must not bring back a timer that was stopped or replaced meanwhile.
    if (current.value && current.value.id === entry.id) {
      current.value = { ...current.value, ...updated }
      if (body.startTime !== undefined) startTick()
    }
    return updated
  }

  function fieldsBody(): TimeEntryWrite {
    return {
      description: description.value,
      projectId: projectId.value,
      tagIds: [...tagIds.value],
      billable: billable.value,
    }
  }

  async function syncIfRunning(): Promise<void> {
    if (isRunning.value) await updateCurrent(fieldsBody())
  }

  async function toggleBillable(): Promise<void> {
    billable.value = !billable.value
    await syncIfRunning()
  }

  function resetFields() {
    description.value = ''
    projectId.value = null
    tagIds.value = []
    billable.value = true
  }

  /** Signing out: this window no longer knows any running entry. */
  function forget() {
    setCurrent(null)
    resetFields()
  }

  function register(handler: ToggleHandler) {
    toggleHandler = handler
  }

  function unregister(handler: ToggleHandler) {
    if (toggleHandler === handler) toggleHandler = null
  }

  async function toggle(): Promise<{ handled: boolean }> {
    if (toggleHandler) {
      await toggleHandler()
      return { handled: true }
    }
    if (isRunning.value) {
      await updateCurrent(fieldsBody())
      await stop()
      resetFields()
      return { handled: false }
    }
    await start(fieldsBody())
    return { handled: false }
  }

  async function startFromEntry(entry: TimeEntry): Promise<TimeEntry> {
    if (isRunning.value) await stop()
    const started = await start({
      description: entry.description,
      projectId: entry.projectId,
      billable: isBillable(entry),
      tagIds: entryTagIds(entry),
    })
    const links = (entry.links ?? []).filter((l) => l.instanceId)
    if (links.length) {
      for (const l of links) {
        await apiFetch(`/api/time-entries/${encodeURIComponent(started.id)}/links/${encodeURIComponent(l.instanceId!)}`, {
          method: 'PUT',
          body: {
            externalIssueId: l.externalIssueId,
            externalIssueKey: l.externalIssueKey,
            externalIssueTitle: l.externalIssueTitle,
            externalIssueUrl: l.externalIssueUrl,
            activityId: l.activityId,
            linkType: l.linkType,
          },
        })
      }
      await fetchCurrent()
    }
    return started
  }

  async function continueLast(): Promise<boolean> {
    const page = await apiFetch<EntryPage>('/api/time-entries', { query: { limit: 1 } })
    const last = page?.entries?.[0]
    if (!last) return false
    await startFromEntry(last)
    return true
  }

  async function continueOrStop(): Promise<{ action: 'stopped' | 'continued' | 'none'; handled: boolean }> {
    if (isRunning.value) {
      const { handled } = await toggle()
      return { action: 'stopped', handled }
    }
    return { action: (await continueLast()) ? 'continued' : 'none', handled: false }
  }

  return {
    current, elapsed, description, projectId, tagIds, billable, focusTarget, isRunning, formattedTime,
    fetchCurrent, start, stop, discard, updateCurrent, syncIfRunning, toggleBillable, resetFields,
    forget, register, unregister, toggle, startFromEntry, continueLast, continueOrStop,
  }
})

export function isTimerAlreadyRunning(e: unknown): boolean {
  return e instanceof TimerAlreadyRunningError || (e as { code?: string })?.code === 'TIMER_ALREADY_RUNNING'
}

