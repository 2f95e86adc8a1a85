// The single shared copy of the running entry, the timer fields of the timer bar, the one-second
// tick and the start/stop/continue operations every view shares. Every start and stop of the timer
// bar, the shortcuts, the header and the widget goes through `toggle`; the views only report.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { errorStatus } from '../api/client'
import { deleteEntry, linkEntry, listEntries, updateEntry } from '../api/timeEntries'
import { currentEntry, startTimer, stopTimer } from '../api/timer'
import { formatDuration } from '../format'
import { entryTagIds, isBillable, type TimeEntry, type TimeEntryWrite } from '../records'
import { requestRefresh } from '../revision'
import { useSessionStore } from './session'

export type FocusTarget = 'description' | 'project' | 'tags' | null

/** What a toggle did; null when it was dropped because another one was still under way. */
export type ToggleOutcome = { action: 'started' | 'stopped'; entry: TimeEntry } | null

/** What `continueOrStop` did; null when it met a toggle still under way and did nothing. */
export type ContinueOrStopOutcome = { action: 'stopped'; entry: TimeEntry } | { action: 'continued' | 'none' } | null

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
  /** Why the last `fetchCurrent` failed, null after a success or a sign-out. The running entry stays as last known. */
  const error = ref<unknown>(null)
  /** A start or stop through `toggle` is under way. */
  const toggling = ref(false)

  const isRunning = computed(() => current.value !== null)
  const formattedTime = computed(() => formatDuration(elapsed.value))

  let tick: ReturnType<typeof setInterval> | null = null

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

  // Never throws. A failure says nothing about the timer: a 5xx or a dropped connection keeps the last
  // known entry (and the tick, and the tray's running icon) until the stream, polling or focus fetch
  // again. Only a 401 means something: the session is gone, so this window signs out.
  // Fetches overlap (stream, focus, the link section, a retry): an answer that arrives after a later one
  // was applied is stale and must neither bring back an old entry nor clear a newer failure.
  let fetchesSent = 0
  let fetchApplied = 0
  async function fetchCurrent(): Promise<void> {
    const session = useSessionStore()
    const askedAs = session.user?.id ?? null
    const seq = ++fetchesSent
    try {
      const entry = await currentEntry()
      if (seq < fetchApplied) return
      fetchApplied = seq
      error.value = null
      setCurrent(entry)
    } catch (e) {
      if (seq < fetchApplied) return
      fetchApplied = seq
      error.value = e
      // an answer to a request sent before a sign-in must not sign out the new session
      if (errorStatus(e) === 401 && (session.user?.id ?? null) === askedAs) {
        forget()
        await session.expire()
      }
    }
  }

  async function start(body: TimeEntryWrite = {}): Promise<TimeEntry> {
    try {
      const entry = await startTimer(body)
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
    const entry = await stopTimer()
    current.value = null
    stopTick()
    requestRefresh()
    return entry
  }

  async function discard(): Promise<void> {
    const entry = current.value
    if (!entry) return
    await deleteEntry(entry.id)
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
    const updated = await updateEntry(entry.id, body)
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

  const hasFieldContent = () => !!description.value || !!projectId.value || tagIds.value.length > 0

  /** Sends the timer fields (and `extra`, such as a new start) to the running entry, if one runs. */
  async function syncIfRunning(extra: Pick<TimeEntryWrite, 'startTime'> = {}): Promise<void> {
    if (isRunning.value) await updateCurrent({ ...fieldsBody(), ...extra })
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

  /** Signing out: this window no longer knows any running entry, so none can be out of date either. */
  function forget() {
    setCurrent(null)
    resetFields()
    error.value = null
  }

  /**
   * Starts a timer with the timer fields, or stops the running one after saving them (when any is set:
   * the description may still be unsent while its field has focus) and clears them. Failures are thrown
   * and leave the state as it was; a 409 on start is the TIMER_ALREADY_RUNNING failure of `start`.
   */
  async function toggle(): Promise<ToggleOutcome> {
    if (toggling.value) return null
    toggling.value = true
    try {
      if (isRunning.value) {
        if (hasFieldContent()) await updateCurrent(fieldsBody())
        const entry = await stop()
        resetFields()
        return { action: 'stopped', entry }
      }
      return { action: 'started', entry: await start(fieldsBody()) }
    } finally {
      toggling.value = false
    }
  }

  async function startFromEntry(entry: TimeEntry): Promise<TimeEntry> {
    if (isRunning.value) await stop()
    const started = await start({
      description: entry.description,
      projectId: entry.projectId,
      billable: isBillable(entry),
      tagIds: entryTagIds(entry),
    })
    const links = (entry.links ?? []).filter((l): l is typeof l & { instanceId: string } => !!l.instanceId)
    if (links.length) {
      // The timer runs whatever becomes of its links: a link the service refuses (an instance disabled,
      // disconnected, or someone else's when starting from a member's entry) is skipped, the others still go.
      for (const l of links) await linkEntry(started.id, l).catch(() => {})
      await fetchCurrent()
    }
    return started
  }

  /** Restarts the caller's own newest entry. Without `memberId` an owner's or admin's list holds everyone's
   *  entries, and the newest might be a teammate's. */
  async function continueLast(): Promise<boolean> {
    const me = useSessionStore().user?.id
    if (!me) return false
    const last = (await listEntries({ limit: 1, memberId: me })).entries[0]
    if (!last) return false
    await startFromEntry(last)
    return true
  }

  async function continueOrStop(): Promise<ContinueOrStopOutcome> {
    if (isRunning.value) {
      const outcome = await toggle()
      return outcome?.action === 'stopped' ? { action: 'stopped', entry: outcome.entry } : null
    }
    return { action: (await continueLast()) ? 'continued' : 'none' }
  }

  return {
    current, elapsed, description, projectId, tagIds, billable, focusTarget, error, toggling, isRunning, formattedTime,
    fetchCurrent, start, stop, discard, updateCurrent, syncIfRunning, toggleBillable, resetFields,
    forget, toggle, startFromEntry, continueLast, continueOrStop,
  }
})

export function isTimerAlreadyRunning(e: unknown): boolean {
  return e instanceof TimerAlreadyRunningError || (e as { code?: string })?.code === 'TIMER_ALREADY_RUNNING'
}

