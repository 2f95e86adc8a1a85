// The search behaviour both tracker pickers share: which texts search, the typing delay, pastes that search
// at once, dropping answers that arrive after the text moved on, and the short grace before a blur closes
// the panel so that a pointer press on a result still lands. A search that failed finds nothing, and says so.
import { computed, ref, shallowRef, type ShallowRef } from 'vue'
import { failureText } from './failureText'

export const SEARCH_DELAY_MS = 300
export const BLUR_CLOSE_MS = 150

/** A single digit is an issue number worth looking up; a single letter is not worth a request. */
export function qualifies(text: string): boolean {
  const q = text.trim()
  return q.length > 1 || /^\d+$/.test(q)
}

/** A change that adds more than one character at once came from pasting, not typing. */
export function isPaste(before: string, after: string): boolean {
  return after.length - before.length > 1
}

/** The panel's line for a search whose request failed, in place of its "nothing found" text. */
export function searchFailedLine(e: unknown): string {
  const why = failureText(e)
  return why ? `Search failed — ${why}` : 'Search failed'
}

export interface SearchAnswer<T> {
  items: T[]
}

export function useTrackerSearch<T, A extends SearchAnswer<T> = SearchAnswer<T>>(run: (query: string) => Promise<A>) {
  const text = ref('')
  const answer = shallowRef<A | null>(null) as ShallowRef<A | null>
  const searching = ref(false)
  /** the failed search's line; null while the last answer (or none yet) came through */
  const failure = ref<string | null>(null)
  const focused = ref(false)
  const open = ref(false)
  const items = computed<T[]>(() => {
    const a: SearchAnswer<T> | null = answer.value
    return a ? a.items : []
  })

  let timer: ReturnType<typeof setTimeout> | undefined
  let blurTimer: ReturnType<typeof setTimeout> | undefined
  // Every change of the text starts a new generation; an answer of an older one is dropped.
  let generation = 0

  function cancel() {
    generation++
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
    searching.value = false
  }

  async function search(query: string, mine: number) {
    searching.value = true
    let result: A | null = null
    let failed: string | null = null
    try {
      result = await run(query)
    } catch (e) {
      failed = searchFailedLine(e)
    }
    if (mine !== generation) return
    answer.value = result
    failure.value = failed
    searching.value = false
  }

  /** The field's text changed. */
  function input(next: string) {
    const before = text.value
    text.value = next
    cancel()
    failure.value = null
    if (!qualifies(next)) {
      answer.value = null
      return
    }
    open.value = true
    const mine = generation
    const query = next.trim()
    if (isPaste(before, next)) void search(query, mine)
    else timer = setTimeout(() => void search(query, mine), SEARCH_DELAY_MS)
  }

  const visible = computed(
    () => open.value && focused.value && (items.value.length > 0 || (qualifies(text.value) && !searching.value)),
  )

  function focus() {
    if (blurTimer !== undefined) clearTimeout(blurTimer)
    blurTimer = undefined
    focused.value = true
    if (qualifies(text.value)) open.value = true
  }

  function blur() {
    if (blurTimer !== undefined) clearTimeout(blurTimer)
    blurTimer = setTimeout(() => {
      blurTimer = undefined
      focused.value = false
      open.value = false
    }, BLUR_CLOSE_MS)
  }

  function close() {
    open.value = false
  }

  /** After a result was chosen: nothing typed, nothing found, panel closed. */
  function reset() {
    cancel()
    text.value = ''
    answer.value = null
    failure.value = null
    open.value = false
  }

  function dispose() {
    cancel()
    if (blurTimer !== undefined) clearTimeout(blurTimer)
  }

  return { text, answer, items, searching, failure, focused, open, visible, input, focus, blur, close, reset, dispose }
}
