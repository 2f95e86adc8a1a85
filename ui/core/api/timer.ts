// The running timer: at most one entry per user runs, and the service knows which.
import { runtimeConfig } from '../config'
import type { TimeEntry, TimeEntryWrite } from '../records'
import { apiFetch } from './client'

/** The running entry, or null when none runs. */
export async function currentEntry(): Promise<TimeEntry | null> {
  const entry = await apiFetch<TimeEntry | null>('/api/time-entries/current')
  return entry && typeof entry === 'object' && entry.id ? entry : null
}

/** Answers 409 when a timer already runs. */
export const startTimer = (body: TimeEntryWrite) => apiFetch<TimeEntry>('/api/time-entries/start', { method: 'POST', body })

/** The stopped entry, with the outcome of pushing it to linked trackers (`pushResults`). */
export const stopTimer = () => apiFetch<TimeEntry>('/api/time-entries/stop', { method: 'POST' })

/** Server-sent events that announce timer and entry changes (EventSource, not apiFetch). */
export const timerStreamUrl = () => `${runtimeConfig.apiBase}/api/time-entries/stream`
