import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defaultKey, type AppShortcutId } from './definitions'
import { createKeyHandler, G_PREFIX_TIMEOUT_MS, isTypingTarget } from './keyHandler'

type Press = string | { key: string; shift?: boolean; ctrl?: boolean; alt?: boolean; meta?: boolean }

function setup(keys: Partial<Record<AppShortcutId, string>> = {}, typing = false) {
  const calls: string[] = []
  let prevented = 0
  const handler = createKeyHandler({
    isTyping: () => typing,
    keyOf: (id) => keys[id] ?? defaultKey(id),
    navigate: (p) => calls.push(`nav ${p}`),
    openHelp: () => calls.push('help open'),
    closeHelp: () => calls.push('help close'),
    run: (id) => calls.push(id),
  })
  const press = (p: Press) => {
    const e = typeof p === 'string' ? { key: p } : p
    handler.onKeyDown({
      key: e.key,
      shiftKey: !!('shift' in e && e.shift),
      ctrlKey: !!('ctrl' in e && e.ctrl),
      altKey: !!('alt' in e && e.alt),
      metaKey: !!('meta' in e && e.meta),
      preventDefault: () => prevented++,
    })
  }
  return { calls, press, handler, prevented: () => prevented }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('in-window key handler', () => {
  it.each<[string, Press[], string[]]>([
    ['s starts or stops', ['s'], ['start-stop']],
    ['upper-case S (Caps Lock) acts like s', ['S'], ['start-stop']],
    ['c continues', ['c'], ['continue']],
    ['r continues or stops', ['r'], ['continue-stop']],
    ['d, p, t jump to timer fields', ['d', 'p', 't'], ['focus-description', 'assign-project', 'assign-tags']],
    ['w toggles the widget', ['w'], ['toggle-widget']],
    ['G T opens the timer', ['g', 't'], ['nav /']],
    ['G D dashboard', ['g', 'd'], ['nav /dashboard']],
    ['G R reports', ['g', 'r'], ['nav /reports']],
    ['G C calendar', ['g', 'c'], ['nav /calendar']],
    ['G P projects', ['g', 'p'], ['nav /projects']],
    ['G G tags', ['g', 'g'], ['nav /tags']],
    ['Shift+G starts the prefix too', [{ key: 'G', shift: true }, 't'], ['nav /']],
    ['a navigation key with modifiers still navigates', ['g', { key: 't', ctrl: true }], ['nav /']],
    ['G X ends the prefix and does nothing', ['g', 'x'], []],
    ['after G X, T assigns tags', ['g', 'x', 't'], ['assign-tags']],
    ['G then S does not start the timer', ['g', 's'], []],
    ['Ctrl+G does not start the prefix', [{ key: 'g', ctrl: true }, 't'], ['assign-tags']],
    ['? opens the help', ['?'], ['help open']],
    ['Shift+/ opens the help', [{ key: '/', shift: true }], ['help open']],
    ['/ alone does nothing', ['/'], []],
    ['Escape closes the help', ['Escape'], ['help close']],
    ['Ctrl+S does nothing', [{ key: 's', ctrl: true }], []],
    ['Alt+S does nothing', [{ key: 's', alt: true }], []],
    ['Meta+S does nothing', [{ key: 's', meta: true }], []],
    ['Shift+S still starts or stops', [{ key: 'S', shift: true }], ['start-stop']],
    ['unbound keys do nothing', ['x', 'Enter', 'F5'], []],
  ])('%s', (_name, presses, expected) => {
    const h = setup()
    presses.forEach(h.press)
    expect(h.calls).toEqual(expected)
  })

  it('ignores every key while typing in a field', () => {
    const h = setup({}, true)
    ;['s', 'g', 't', '?', 'Escape'].forEach(h.press)
    expect(h.calls).toEqual([])
    expect(h.prevented()).toBe(0)
  })

  it('suppresses the default only for keys it acts on', () => {
    const h = setup()
    h.press('x')
    h.press({ key: 's', ctrl: true })
    expect(h.prevented()).toBe(0)
    h.press('s')
    h.press('g') // the prefix itself lets the key through
    h.press('t')
    expect(h.prevented()).toBe(2)
  })

  it('ends the G prefix after a second, so a later T assigns tags', () => {
    const h = setup()
    h.press('g')
    vi.advanceTimersByTime(G_PREFIX_TIMEOUT_MS - 1)
    expect(h.handler.prefixPending).toBe(true)
    vi.advanceTimersByTime(1)
    expect(h.handler.prefixPending).toBe(false)
    h.press('t')
    expect(h.calls).toEqual(['assign-tags'])
  })

  it('a navigation right before the timeout does not leave a stale timer behind', () => {
    const h = setup()
    h.press('g')
    vi.advanceTimersByTime(900)
    h.press('p')
    h.press('g')
    vi.advanceTimersByTime(200) // the first prefix's timer would have fired here
    expect(h.handler.prefixPending).toBe(true)
    h.press('d')
    expect(h.calls).toEqual(['nav /projects', 'nav /dashboard'])
  })

  it.each<[string, Partial<Record<AppShortcutId, string>>, Press[], string[]]>([
    ['the later id wins a shared key', { 'start-stop': 's', continue: 's' }, ['s'], ['continue']],
    ['an action bound to g never fires', { 'start-stop': 'g' }, ['g'], []],
    ['help on h: H opens it', { 'show-help': 'h' }, ['h'], ['show-help']],
    ['help on h: Shift+/ does nothing', { 'show-help': 'h' }, [{ key: '/', shift: true }, '?'], []],
    ['help on /: ? still opens the help', { 'show-help': '/' }, ['?'], ['help open']],
    ['a rebound start key', { 'start-stop': 'x' }, ['s', 'x'], ['start-stop']],
    ['keys stored in upper case match', { 'start-stop': 'X' }, ['x'], ['start-stop']],
    ['longer key names do not act', { 'start-stop': 'F5' }, ['F5', 'f'], []],
    ['an emptied key does not act', { 'start-stop': '' }, ['s', ''], []],
  ])('%s', (_name, keys, presses, expected) => {
    const h = setup(keys)
    presses.forEach(h.press)
    expect(h.calls).toEqual(expected)
  })

  it('acts on key repeats', () => {
    const h = setup()
    h.press('s')
    h.press('s')
    expect(h.calls).toEqual(['start-stop', 'start-stop'])
  })
})

describe('typing targets', () => {
  const el = (tagName: string, attrs: Record<string, string> = {}, isContentEditable = false) =>
    ({ tagName, isContentEditable, getAttribute: (n: string) => attrs[n] ?? null }) as unknown as Element
  it.each([
    [el('INPUT'), true],
    [el('TEXTAREA'), true],
    [el('SELECT'), true],
    [el('DIV', { contenteditable: 'true' }, true), true],
    [el('DIV', {}, true), true], // inside an editable region
    [el('DIV', { contenteditable: 'false' }), false],
    [el('BUTTON'), false],
    [el('BODY'), false],
    [null, false],
  ])('%#', (target, typing) => expect(isTypingTarget(target)).toBe(typing))
})
