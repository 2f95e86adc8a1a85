// The running entry's start as the lists write times that the user may retype; committing moves the start.
import { ref, watch } from 'vue'
import { formatTime } from '../core/format'
import { useTimerStore } from '../core/stores/timer'
import { errorText } from '../core/api/client'
import { useNotify } from '../core/toast'
import { startTimeEdit } from './timeEdit'

export function useStartTimeEditor() {
  const timer = useTimerStore()
  const notify = useNotify()
  const text = ref('')
  const open = ref(false)

  const restore = () => (text.value = timer.current ? formatTime(timer.current.startTime) : '')
  watch(() => timer.current?.startTime, restore, { immediate: true })

  async function commit(): Promise<void> {
    const entry = timer.current
    if (!entry) return
    const outcome = startTimeEdit(text.value, entry.startTime)
    if (!outcome) {
      restore()
      return
    }
    if ('error' in outcome) {
      restore()
      notify(outcome.error, 'error', undefined, 'i-lucide-circle-alert')
      return
    }
    if (outcome.startTime === entry.startTime) return
    try {
      await timer.updateCurrent({ startTime: outcome.startTime })
      open.value = false
    } catch (e) {
      restore()
      notify("Couldn't change the start time", 'error', errorText(e))
    }
  }

  return { text, open, commit }
}
