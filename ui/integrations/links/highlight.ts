// Moving a keyboard highlight through a list of results: wraps at both ends, and from no highlight
// either direction lands on the first result. Both tracker pickers answer the same keys with it.
import { ref } from 'vue'

export function nextHighlight(current: number, count: number, step: 1 | -1): number {
  if (count <= 0) return -1
  if (current < 0 || current >= count) return 0
  return (current + step + count) % count
}

export interface ResultKeysOptions<T> {
  results: () => readonly T[]
  /** whether the results panel is shown: keys do nothing to a closed one */
  open: () => boolean
  choose: (result: T) => void
  close: () => void
  /** brings the highlighted result into view */
  reveal?: (index: number) => void
}

/** Down and Up move the highlight, Enter chooses the highlighted result, Escape closes the panel. */
export function useResultKeys<T>(options: ResultKeysOptions<T>) {
  const highlight = ref(-1)

  /** New results: the first is highlighted, or none when there are none. */
  function restart() {
    highlight.value = options.results().length ? 0 : -1
  }

  function onKey(e: Pick<KeyboardEvent, 'key' | 'preventDefault'>) {
    if (!options.open()) return
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault()
      highlight.value = nextHighlight(highlight.value, options.results().length, e.key === 'ArrowDown' ? 1 : -1)
      options.reveal?.(highlight.value)
    } else if (e.key === 'Enter') {
      const result = options.results()[highlight.value]
      if (result === undefined) return
      e.preventDefault()
      options.choose(result)
    } else if (e.key === 'Escape') {
      e.preventDefault()
      options.close()
    }
  }

  return { highlight, restart, onKey }
}
