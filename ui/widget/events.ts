// The window-to-window events between the main window's WidgetManager and the widget view, and the
// readers that turn an event's payload (any JSON the host relays) into a typed value.
import { MUTED_COLOR } from '../organisation/entryOptions'

export const TIMER_STATE = 'timer:state'
export const WIDGET_DATA = 'widget:data'
export const WIDGET_READY = 'widget:ready'
export const TIMER_TOGGLE = 'timer:toggle'
export const TIMER_UPDATE = 'timer:update'
export const TRAY_TOGGLE_WIDGET = 'tray:toggle-widget'

export interface TimerState {
  isRunning: boolean
  formattedTime: string
  description: string
  projectId: string | null
  projectColor: string
  tagIds: string[]
  billable: boolean
  startTime: string | null
}

export interface Choice {
  label: string
  value: string | null
  color: string
}

export interface WidgetData {
  projects: Choice[]
  tags: Choice[]
}

export interface TimerUpdate {
  description?: string
  projectId?: string | null
  tagIds?: string[]
  billable?: boolean
  startTime?: string
}

export function projectChoices(projects: readonly { id: string; name: string; color: string }[]): Choice[] {
  return [
    { label: 'No project', value: null, color: MUTED_COLOR },
    ...projects.map((p) => ({ label: p.name, value: p.id, color: p.color })),
  ]
}

export function tagChoices(tags: readonly { id: string; name: string; color: string }[]): Choice[] {
  return tags.map((t) => ({ label: t.name, value: t.id, color: t.color }))
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const isId = (v: unknown): v is string | null => v === null || typeof v === 'string'
const isIdList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string')
const text = (v: unknown): string => (typeof v === 'string' ? v : '')

/** A "timer:state" payload, or null when it is not one. Missing texts read as empty. */
export function readTimerState(payload: unknown): TimerState | null {
  if (!isObject(payload) || typeof payload.isRunning !== 'boolean') return null
  return {
    isRunning: payload.isRunning,
    formattedTime: text(payload.formattedTime) || '00:00:00',
    description: text(payload.description),
    projectId: isId(payload.projectId) ? payload.projectId : null,
    projectColor: text(payload.projectColor) || MUTED_COLOR,
    tagIds: isIdList(payload.tagIds) ? [...payload.tagIds] : [],
    billable: typeof payload.billable === 'boolean' ? payload.billable : true,
    startTime: typeof payload.startTime === 'string' && payload.startTime ? payload.startTime : null,
  }
}

function readChoices(v: unknown): Choice[] {
  if (!Array.isArray(v)) return []
  return v
    .filter((c): c is Record<string, unknown> => isObject(c) && typeof c.label === 'string' && isId(c.value))
    .map((c) => ({ label: c.label as string, value: c.value as string | null, color: text(c.color) || MUTED_COLOR }))
}

export function readWidgetData(payload: unknown): WidgetData {
  const p = isObject(payload) ? payload : {}
  return { projects: readChoices(p.projects), tags: readChoices(p.tags) }
}

/** The fields of a "timer:update" payload that are present and well-formed; anything else is dropped. */
export function readTimerUpdate(payload: unknown): TimerUpdate {
  const out: TimerUpdate = {}
  if (!isObject(payload)) return out
  if (typeof payload.description === 'string') out.description = payload.description
  if ('projectId' in payload && isId(payload.projectId)) out.projectId = payload.projectId
  if (isIdList(payload.tagIds)) out.tagIds = [...payload.tagIds]
  if (typeof payload.billable === 'boolean') out.billable = payload.billable
  if (typeof payload.startTime === 'string' && payload.startTime && !Number.isNaN(Date.parse(payload.startTime)))
    out.startTime = payload.startTime
  return out
}
