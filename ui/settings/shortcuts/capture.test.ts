import { describe, expect, it } from 'vitest'
import { sameCombination } from '../../core/shortcuts/combination'
import { captureAppKey, captureGlobalKey, type CapturedPress } from './capture'

const press = (key: string, code: string, mods: Partial<CapturedPress> = {}): CapturedPress => ({
  key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
})

describe('capturing an in-window key', () => {
  it.each([
    ['S', 's'],
    ['x', 'x'],
    ['?', '?'],
    ['Ä', 'ä'],
    ['F5', 'F5'],
    ['Enter', 'Enter'],
    ['ArrowUp', 'ArrowUp'],
    ['Shift', null],
    ['Control', null],
    ['Alt', null],
    ['Meta', null],
  ])('%s → %s', (key, want) => expect(captureAppKey({ key })).toBe(want))
})

describe('capturing a system-wide combination', () => {
  it.each([
    ['Shift+Alt+X', press('X', 'KeyX', { shiftKey: true, altKey: true }), 'Alt+Shift+KeyX'],
    ['all four modifiers in their order', press('5', 'Digit5', { metaKey: true, shiftKey: true, ctrlKey: true, altKey: true }), 'Ctrl+Alt+Shift+Cmd+Digit5'],
    ['the physical key, whatever the layout prints', press('z', 'KeyY', { ctrlKey: true }), 'Ctrl+KeyY'],
    ['a function key', press('F5', 'F5', { altKey: true }), 'Alt+F5'],
    ['no modifier', press('s', 'KeyS'), null],
    ['only a modifier so far', press('Shift', 'ShiftLeft', { shiftKey: true }), null],
    ['Control held alone', press('Control', 'ControlLeft', { ctrlKey: true }), null],
  ])('%s', (_name, e, want) => expect(captureGlobalKey(e)).toBe(want))

  it('a captured combination matches what the host delivers for the default', () => {
    expect(sameCombination(captureGlobalKey(press('X', 'KeyX', { shiftKey: true, altKey: true }))!, 'Shift+Alt+X')).toBe(true)
  })
})
