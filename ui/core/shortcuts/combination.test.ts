import { describe, expect, it } from 'vitest'
import { parseCombination, sameCombination } from './combination'
import { keyChips, keyLabel } from './keyDisplay'

describe('combination equality', () => {
  it.each([
    ['Shift+Alt+X', 'alt+shift+x', true],
    ['Shift+Alt+X', 'Alt+Shift+KeyX', true],
    ['Shift+Alt+X', 'SHIFT + OPTION + keyx', true],
    ['Ctrl+5', 'control+Digit5', true],
    ['Cmd+K', 'Super+k', true],
    ['Win+K', 'meta+KeyK', true],
    ['Opt+F5', 'Alt+f5', true],
    ['Shift+Shift+A', 'Shift+A', true],
    ['Shift++A', 'Shift+A', true],
    ['A+B', 'B', true], // the last key part wins
    ['Shift+Alt+X', 'Shift+Alt+S', false],
    ['Shift+Alt+X', 'Alt+X', false],
    ['Shift+Alt+X', 'Shift+Ctrl+X', false],
    ['Ctrl+5', 'Ctrl+Numpad5', false],
    ['Shift+Alt', 'Shift+Alt', false], // no key: neither parses
    ['', '', false],
  ])('%s vs %s → %s', (a, b, same) => {
    expect(sameCombination(a, b)).toBe(same)
    expect(sameCombination(b, a)).toBe(same)
  })

  it('normalises the key and sorts the modifiers', () => {
    expect(parseCombination('Shift+Meta+Alt+Ctrl+Enter')).toEqual({ modifiers: ['alt', 'ctrl', 'meta', 'shift'], key: 'enter' })
    expect(parseCombination(' shift + ')).toBeNull()
  })
})

describe('key display', () => {
  it.each([
    ['Shift+Alt+X', false, ['Shift', 'Alt', 'X'], 'Shift + Alt + X'],
    ['Alt+Shift+KeyX', false, ['Alt', 'Shift', 'X'], 'Alt + Shift + X'],
    ['ctrl+cmd+Digit5', false, ['Ctrl', 'Win', '5'], 'Ctrl + Win + 5'],
    ['Shift+Alt+X', true, ['⇧', '⌥', 'X'], '⇧ ⌥ X'],
    ['control+super+F5', true, ['⌃', '⌘', 'F5'], '⌃ ⌘ F5'],
    ['s', false, ['S'], 'S'],
    ['?', false, ['?'], '?'],
    ['Enter', false, ['Enter'], 'Enter'],
    ['keyboard', false, ['keyboard'], 'keyboard'],
  ])('%s (mac %s)', (text, mac, chips, label) => {
    expect(keyChips(text, mac).map((c) => c.text)).toEqual(chips)
    expect(keyLabel(text, mac)).toBe(label)
  })

  it('marks modifier chips, which the dialog joins with "+" instead of "then"', () => {
    expect(keyChips('Shift+Alt+X').map((c) => c.modifier)).toEqual([true, true, false])
    expect(keyChips('g').some((c) => c.modifier)).toBe(false)
  })
})
