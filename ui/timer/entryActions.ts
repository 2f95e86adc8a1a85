// What the entry list's events do wherever the list is shown (timer view, reports): save, save a group,
// continue, duplicate and delete, each reported by its toast. The view says how entries are written and
// what to reload after a change.
import { plural } from '../core/format'
import { ref } from 'vue'
import { errorText } from '../core/api/client'
import { entryTagIds, type TimeEntry, type TimeEntryWrite } from '../core/records'
import { useTimerStore } from '../core/stores/timer'
import { pushWarnings, useNotify } from '../core/toast'
import type { Settled } from './entryDraft'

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

  // `settled` hears whether the save went through, so the row can put back what the service did not keep.
  async function save(id: string, body: TimeEntryWrite, settled?: Settled): Promise<boolean> {
    try {
      const entry = await writes.update(id, body)
      settled?.(true)
      if (!pushWarnings(notify, entry?.pushResults)) notify('Entry updated', 'primary')
      writes.changed()
      return true
    } catch (e) {
      settled?.(false)
      notify("Couldn't update the entry", 'error', errorText(e))
      return false
    }
  }

  async function saveGroup(ids: string[], body: TimeEntryWrite, settled?: Settled): Promise<boolean> {
    // allSettled: some may have gone through before one was refused, and the list must show those
    const results = await Promise.allSettled(ids.map((id) => writes.update(id, body)))
    const refused = results.find((r): r is PromiseRejectedResult => r.status === 'rejected')
    const saved = results.filter((r): r is PromiseFulfilledResult<TimeEntry> => r.status === 'fulfilled').map((r) => r.value)
    settled?.(!refused)
    if (refused) notify(saved.length ? `Updated ${saved.length} of ${plural(ids.length, 'entry')}` : "Couldn't update the entries", 'error', errorText(refused.reason))
    else if (!saved.reduce((n, e) => n + pushWarnings(notify, e?.pushResults), 0)) notify(`${plural(ids.length, 'entry')} updated`, 'primary')
    if (saved.length) writes.changed()
    return !refused
  }

  async function startFrom(entry: TimeEntry) {
    try {
      await timer.startFromEntry(entry)
      notify('Timer started', 'primary')
      writes.changed()
    } catch (e) {
      notify("Couldn't start the timer", 'error', errorText(e))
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
    } catch (e) {
      notify("Couldn't duplicate the entry", 'error', errorText(e))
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
      const results = await Promise.allSettled(ids.map((id) => writes.remove(id)))
      const refused = results.find((r): r is PromiseRejectedResult => r.status === 'rejected')
      const removed = results.length - results.filter((r) => r.status === 'rejected').length
      if (refused) {
        notify(removed ? `Deleted ${removed} of ${plural(ids.length, 'entry')}` : ids.length === 1 ? "Couldn't delete the entry" : "Couldn't delete the entries", 'error', errorText(refused.reason))
      } else {
        notify(ids.length === 1 ? 'Entry deleted' : `${plural(ids.length, 'entry')} deleted`, 'success')
        deleteOpen.value = false
      }
      if (removed) writes.changed()
    } finally {
      deleting.value = false
    }
  }

  return { save, saveGroup, startFrom, duplicate, deleteIds, deleteOpen, deleting, askDelete, confirmDelete }
}
