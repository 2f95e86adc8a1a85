// "entries-revision": raised (debounced) whenever time entries changed, so that every list reloads.
import { readonly, ref } from 'vue'

export const REFRESH_DEBOUNCE_MS = 150

const counter = ref(0)
let pending: ReturnType<typeof setTimeout> | null = null

export const revision = readonly(counter)

export function requestRefresh(): void {
  if (pending) clearTimeout(pending)
  pending = setTimeout(() => {
    pending = null
    counter.value++
  }, REFRESH_DEBOUNCE_MS)
}
