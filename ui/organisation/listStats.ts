// The figures beside each row of a list page, loaded once per visit; a failed load is remembered so
// the page can offer a retry instead of showing zeros.
import { ref, type Ref } from 'vue'

export function useListStats<S>(load: () => Promise<Record<string, S>>) {
  const stats = ref({}) as Ref<Record<string, S>>
  const failed = ref(false)
  async function fetch(): Promise<void> {
    try {
      stats.value = await load()
      failed.value = false
    } catch {
      stats.value = {}
      failed.value = true
    }
  }
  return { stats, failed, fetch }
}
