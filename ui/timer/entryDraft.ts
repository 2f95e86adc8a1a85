// The editable copies an entry row shows of its entry. They follow the stored entry, except the field
// being typed in: lists reload on every change from any window, and a reload must not throw away text
// that is not committed yet. A save that fails or is refused puts them back to the stored values at
// once, so a row never shows what the service did not keep.
import { ref, watch } from 'vue'
import { formatDuration, formatTime } from '../core/format'
import { entryTagIds, isBillable, type TimeEntry, type TimeEntryWrite } from '../core/records'

/** Told whether a save went through; a row's save event carries one. */
export type Settled = (ok: boolean) => void

export type DraftField = 'description' | 'duration' | 'start' | 'end'

export function useEntryDraft(entry: () => TimeEntry) {
  const editing = ref<DraftField | null>(null)
  const description = ref('')
  const projectId = ref<string | null>(null)
  const tagIds = ref<string[]>([])
  const billable = ref(true)
  const startIso = ref('')
  const endIso = ref<string | null>(null)
  const startText = ref('')
  const endText = ref('')
  const durationText = ref('')

  function restoreTimes(keep: DraftField | null = null) {
    if (keep !== 'start') startText.value = formatTime(startIso.value)
    if (keep !== 'end') endText.value = endIso.value ? formatTime(endIso.value) : ''
    if (keep !== 'duration') durationText.value = formatDuration(entry().duration ?? 0)
  }

  function reset() {
    const e = entry()
    if (editing.value !== 'description') description.value = e.description ?? ''
    projectId.value = e.projectId ?? null
    tagIds.value = entryTagIds(e)
    billable.value = isBillable(e)
    startIso.value = e.startTime
    endIso.value = e.endTime
    restoreTimes(editing.value)
  }
  watch(entry, reset, { immediate: true, deep: true })

  /** Every field as the row shows it now. */
  function body(): TimeEntryWrite {
    return {
      description: description.value,
      projectId: projectId.value,
      tagIds: [...tagIds.value],
      billable: billable.value,
      startTime: startIso.value,
      endTime: endIso.value,
    }
  }

  /** A success keeps the copies until the reload that follows brings the stored entry. */
  const settled: Settled = (ok) => {
    if (!ok) reset()
  }

  return { editing, description, projectId, tagIds, billable, startIso, endIso, startText, endText, durationText, restoreTimes, reset, body, settled }
}
