import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import { ApiError } from '../core/api/client'
import { formatTime } from '../core/format'
import type { TimeEntry, TimeEntryWrite } from '../core/records'
import { useEntryActions } from './entryActions'
import { useEntryDraft } from './entryDraft'

const toasts: string[] = []
vi.mock('@nuxt/ui/composables', () => ({
  useToast: () => ({
    add: (t: { title: string; color: string; description?: string }) => toasts.push(`${t.color}: ${t.title}${t.description ? ` (${t.description})` : ''}`),
  }),
}))

// A finished hour, 09:00–10:00 local time (the suite runs in Europe/Prague, UTC+1 in March).
const stored = (): TimeEntry => ({
  id: 'e-1', workspaceId: 'w', description: 'Offline storage', projectId: 'p-1', billable: true,
  startTime: '2026-03-11T08:00:00Z', endTime: '2026-03-11T09:00:00Z', duration: 3600,
  timeEntryTags: [{ tag: { id: 't-1', name: 'dev', color: '#000' } }],
})
const refusal = new ApiError('403 Forbidden', { status: 403, data: { statusMessage: 'Viewers cannot change time entries' } })

beforeEach(() => {
  setActivePinia(createPinia())
  toasts.length = 0
})

type Draft = ReturnType<typeof useEntryDraft>
// Each edit as a row makes it: the shown copy changes, then the row saves every field.
const EDITS: [string, (d: Draft) => void][] = [
  ['description', (d) => { d.description.value = 'Sync' }],
  ['project', (d) => { d.projectId.value = 'p-2' }],
  ['tags', (d) => { d.tagIds.value = [] }],
  ['billable', (d) => { d.billable.value = false }],
  ['duration', (d) => {
    d.endIso.value = '2026-03-11T10:00:00Z'
    d.durationText.value = '02:00:00'
  }],
  ['start and end', (d) => {
    d.startIso.value = '2026-03-11T07:30:00Z'
    d.startText.value = '08:30'
    d.endText.value = '11:00'
  }],
  ['date', (d) => {
    d.startIso.value = '2026-03-10T08:00:00Z'
    d.endIso.value = '2026-03-10T09:00:00Z'
  }],
]

const shown = (d: Draft) => ({
  description: d.description.value, projectId: d.projectId.value, tagIds: d.tagIds.value, billable: d.billable.value,
  start: d.startIso.value, end: d.endIso.value, startText: d.startText.value, endText: d.endText.value, duration: d.durationText.value,
})

describe('a row whose save is refused', () => {
  it.each(EDITS)('shows its stored %s again at once and says why', async (_field, edit) => {
    const entry = ref(stored())
    const draft = useEntryDraft(() => entry.value)
    const before = shown(draft)
    const update = vi.fn(async (): Promise<TimeEntry> => { throw refusal })
    const changed = vi.fn()
    const actions = useEntryActions({ update, create: vi.fn(), remove: vi.fn(), changed })

    edit(draft)
    expect(shown(draft)).not.toEqual(before)
    expect(await actions.save('e-1', draft.body(), draft.settled)).toBe(false)

    expect(shown(draft)).toEqual(before)
    expect(toasts).toEqual(["error: Couldn't update the entry (Viewers cannot change time entries)"])
    expect(changed).not.toHaveBeenCalled()
  })

  it('keeps the text still being typed in the description', async () => {
    const entry = ref(stored())
    const draft = useEntryDraft(() => entry.value)
    const actions = useEntryActions({ update: vi.fn(async () => { throw refusal }), create: vi.fn(), remove: vi.fn(), changed: vi.fn() })
    draft.billable.value = false
    const pending = actions.save('e-1', draft.body(), draft.settled)
    draft.editing.value = 'description'
    draft.description.value = 'half a sen'
    await pending
    expect(draft.billable.value).toBe(true)
    expect(draft.description.value).toBe('half a sen')
  })
})

describe('a row whose save went through', () => {
  it('keeps the new values until the stored entry arrives, then follows it', async () => {
    const entry = ref(stored())
    const draft = useEntryDraft(() => entry.value)
    const actions = useEntryActions({
      update: vi.fn(async (_id: string, body: TimeEntryWrite) => ({ ...stored(), ...body, duration: 7200 })),
      create: vi.fn(), remove: vi.fn(), changed: vi.fn(),
    })
    draft.endIso.value = '2026-03-11T10:00:00Z'
    draft.durationText.value = '02:00:00'
    expect(await actions.save('e-1', draft.body(), draft.settled)).toBe(true)
    expect(draft.durationText.value).toBe('02:00:00')
    expect(toasts).toEqual(['primary: Entry updated'])

    entry.value = { ...stored(), endTime: '2026-03-11T10:00:00Z', duration: 7200 }
    await nextTick()
    expect(draft.endText.value).toBe(formatTime('2026-03-11T10:00:00Z'))
    expect(draft.durationText.value).toBe('02:00:00')
  })
})

describe('a group save', () => {
  it('reverts the group when one entry is refused, and still reloads the ones that were saved', async () => {
    const entry = ref(stored())
    const draft = useEntryDraft(() => entry.value)
    const changed = vi.fn()
    const update = vi.fn(async (id: string) => {
      if (id === 'e-2') throw refusal
      return stored()
    })
    const actions = useEntryActions({ update, create: vi.fn(), remove: vi.fn(), changed })
    draft.projectId.value = 'p-2'
    expect(await actions.saveGroup(['e-1', 'e-2'], { projectId: 'p-2' }, draft.settled)).toBe(false)
    expect(draft.projectId.value).toBe('p-1')
    expect(toasts).toEqual(['error: Updated 1 of 2 entries (Viewers cannot change time entries)'])
    expect(changed).toHaveBeenCalledOnce()
  })
})
