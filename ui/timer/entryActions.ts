// What the entry list's events do wherever the list is shown (timer view, reports): save, save a group,
// continue, duplicate and delete, each reported by its toast. The view says how entries are written and
// what to reload after a change.
import { plural } from '../core/format'
import { ref } from 'vue'
import { entryTagIds, type TimeEntry, type TimeEntryWrite } from '../core/records'
import { useTimerStore } from '../core/stores/timer'
import { pushWarnings, useNotify } from '../core/toast'

export interface EntryWrites {
  update(id: string, body: TimeEntryWrite): Promise<TimeEntry>
  create(body: TimeEntryWrite): Promise<TimeEntry>
  remove(id: string): Promise<void>
  /** after every change that succeeded */
  changed(): void
}

export function useEntryActions(writes: EntryWrites) {
  const timer = useTimerStore()
  const notify = useNotify()

  async function save(id: string, body: TimeEntryWrite) {
    try {
      const entry = await writes.update(id, body)
      if (!pushWarnings(notify, entry?.pushResults)) notify('Entry updated', 'primary')
      writes.changed()
    } catch {
      notify('Failed to update', 'error')
    }
  }

  async function saveGroup(ids: string[], body: TimeEntryWrite) {
    try {
      const results = await Promise.all(ids.map((id) => writes.update(id, body)))
      const warned = results.reduce((n, e) => n + pushWarnings(notify, e?.pushResults), 0)
      if (!warned) notify(`${plural(ids.length, 'entry')} updated`, 'primary')
      writes.changed()
    } catch {
      notify('Failed to update entries', 'error')
    }
  }

  async function startFrom(entry: TimeEntry) {
    try {
      await timer.startFromEntry(entry)
      notify('Timer started', 'primary')
      writes.changed()
    } catch {
      notify('Failed to start timer', 'error')
    }
  }

  async function duplicate(entry: TimeEntry) {
    try {
      await writes.create({
        projectId: entry.projectId, description: entry.description, startTime: entry.startTime, endTime: entry.endTime,
        tagIds: entryTagIds(entry),
      })
      notify('Entry duplicated', 'primary')
      writes.changed()
    } catch {
      notify('Failed to duplicate', 'error')
    }
  }

  const deleteIds = ref<string[]>([])
  const deleteOpen = ref(false)
  const deleting = ref(false)

  function askDelete(ids: string[]) {
    deleteIds.value = ids
    deleteOpen.value = true
  }

  async function confirmDelete() {
    deleting.value = true
    const ids = deleteIds.value
    try {
      await Promise.all(ids.map((id) => writes.remove(id)))
      notify(ids.length === 1 ? 'Entry deleted' : `${plural(ids.length, 'entry')} deleted`, 'success')
      deleteOpen.value = false
      writes.changed()
    } catch {
      notify('Failed to delete', 'error')
    } finally {
      deleting.value = false
    }
  }

  return { save, saveGroup, startFrom, duplicate, deleteIds, deleteOpen, deleting, askDelete, confirmDelete }
}
