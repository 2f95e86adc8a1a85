import { describe, expect, it } from 'vitest'
import { nextHighlight, useResultKeys } from './highlight'

describe('nextHighlight', () => {
  it.each([
    ['down from none lands on the first', -1, 5, 1, 0],
    ['up from none lands on the first', -1, 5, -1, 0],
    ['down moves on', 1, 5, 1, 2],
    ['down from the last wraps to the first', 4, 5, 1, 0],
    ['up from the first wraps to the last', 0, 5, -1, 4],
    ['nothing to highlight', 0, 0, 1, -1],
    ['a highlight past a shrunken list restarts', 7, 3, 1, 0],
  ] as const)('%s', (_what, current, count, step, expected) => expect(nextHighlight(current, count, step)).toBe(expected))
})

describe('useResultKeys', () => {
  function setup(results: string[], open = true) {
    const log: string[] = []
    const keys = useResultKeys({
      results: () => results,
      open: () => open,
      choose: (r) => log.push(`choose ${r}`),
      close: () => log.push('close'),
      reveal: (i) => log.push(`reveal ${i}`),
    })
    const press = (key: string) => {
      let prevented = false
      keys.onKey({ key, preventDefault: () => (prevented = true) })
      return prevented
    }
    return { keys, log, press }
  }

  it('walks the results with the arrows and chooses the highlighted one with Enter', () => {
    const { keys, log, press } = setup(['#1', '#2', '#3'])
    keys.restart()
    expect(keys.highlight.value).toBe(0)
    press('ArrowDown')
    press('ArrowDown')
    press('ArrowDown')
    press('ArrowUp')
    expect(press('Enter')).toBe(true)
    expect(log).toEqual(['reveal 1', 'reveal 2', 'reveal 0', 'reveal 2', 'choose #3'])
    expect(press('Escape')).toBe(true)
    expect(log.at(-1)).toBe('close')
  })

  it('leaves Enter to the field when nothing is highlighted, and every key while the panel is closed', () => {
    const empty = setup([])
    empty.keys.restart()
    expect([empty.keys.highlight.value, empty.press('Enter')]).toEqual([-1, false])
    const closed = setup(['#1'], false)
    closed.keys.restart()
    expect([closed.press('ArrowDown'), closed.press('Enter'), closed.press('Escape'), closed.log]).toEqual([false, false, false, []])
  })
})
