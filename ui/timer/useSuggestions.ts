// The description field's suggestions: past entries matching what is typed, asked for 300 ms after the
// last keystroke; only the answer to the latest question is shown.
import { onBeforeUnmount, ref } from 'vue'
import { entrySuggestions } from '../core/api/timeEntries'
import type { EntrySuggestion } from '../core/records'

export const SUGGEST_DELAY_MS = 300

export function useSuggestions() {
  const suggestions = ref<EntrySuggestion[]>([])
  const searching = ref(false)
  let pending: ReturnType<typeof setTimeout> | null = null
  let seq = 0

  async function load(q = ''): Promise<void> {
    const mine = ++seq
    suggestions.value = []
    searching.value = true
    try {
      const list = await entrySuggestions(q)
      if (mine === seq) suggestions.value = list
    } catch {
      // no suggestions is all a failure costs here
    } finally {
      if (mine === seq) searching.value = false
    }
  }

  function search(q: string): void {
    if (pending) clearTimeout(pending)
    pending = setTimeout(() => {
      pending = null
      void load(q)
    }, SUGGEST_DELAY_MS)
  }

  onBeforeUnmount(() => pending && clearTimeout(pending))

  return { suggestions, searching, load, search }
}
