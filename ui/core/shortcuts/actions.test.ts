import { describe, expect, it } from 'vitest'
import { runAppAction, runGlobalAction, toggleMainWindow, type ActionDeps, type MainWindowOps, type TimerOps } from './actions'
import type { AppShortcutId, GlobalShortcutId } from './definitions'

type Outcome<T> = T | Error

function fakeTimer(o: {
  running?: boolean
  toggle?: Outcome<{ handled: boolean }>
  continueLast?: Outcome<boolean>
  continueOrStop?: Outcome<{ action: 'stopped' | 'continued' | 'none'; handled: boolean }>
}): TimerOps & { calls: string[] } {
  const calls: string[] = []
  const answer = async <T>(name: string, v: Outcome<T> | undefined): Promise<T> => {
    calls.push(name)
    if (v instanceof Error) throw v
    if (v === undefined) throw new Error(`unexpected ${name}`)
    return v
  }
  return {
    calls,
    isRunning: o.running ?? false,
    focusTarget: null,
    toggle: () => answer('toggle', o.toggle),
    continueLast: () => answer('continueLast', o.continueLast),
    continueOrStop: () => answer('continueOrStop', o.continueOrStop),
  }
}

function deps(timer: TimerOps, path = '/dashboard', widget: (() => unknown) | null = null) {
  const log: string[] = []
  const d: ActionDeps = {
    timer,
    notify: (title, color) => log.push(`toast ${color}: ${title}`),
    navigate: (p) => log.push(`nav ${p}`),
    currentPath: () => path,
    openHelp: () => log.push('help'),
    widgetToggle: () => widget,
  }
  return { d, log }
}

const fail = new Error('offline')

describe('in-window actions', () => {
  it.each<[string, AppShortcutId, Parameters<typeof fakeTimer>[0], string, string[]]>([
    ['start-stop reports nothing itself', 'start-stop', { toggle: { handled: false } }, '/dashboard', []],
    ['start-stop swallows a failure', 'start-stop', { toggle: fail }, '/', []],
    ['continue with no entries', 'continue', { continueLast: false }, '/dashboard', ['toast neutral: No entries to continue']],
    ['continue elsewhere goes to the timer', 'continue', { continueLast: true }, '/dashboard', ['nav /', 'toast primary: Timer continued']],
    ['continue on the timer view stays', 'continue', { continueLast: true }, '/', ['toast primary: Timer continued']],
    ['continue fails', 'continue', { continueLast: fail }, '/dashboard', ['toast error: Failed to continue entry']],
    ['continue-stop: none', 'continue-stop', { continueOrStop: { action: 'none', handled: false } }, '/tags', ['toast neutral: No entries to continue']],
    ['continue-stop: continued', 'continue-stop', { continueOrStop: { action: 'continued', handled: false } }, '/tags', ['nav /', 'toast primary: Timer continued']],
    ['continue-stop: stopped stays on the page', 'continue-stop', { continueOrStop: { action: 'stopped', handled: false } }, '/tags', ['toast primary: Timer stopped']],
    ['continue-stop: stopped by the timer view reports nothing', 'continue-stop', { continueOrStop: { action: 'stopped', handled: true } }, '/', []],
    ['continue-stop fails', 'continue-stop', { continueOrStop: fail }, '/', ['toast error: Failed to continue entry']],
    ['show-help opens the dialog', 'show-help', {}, '/tags', ['help']],
    ['toggle-widget without a widget does nothing', 'toggle-widget', {}, '/', []],
  ])('%s', async (_name, id, timerOutcomes, path, expected) => {
    const { d, log } = deps(fakeTimer(timerOutcomes), path)
    await runAppAction(id, d)
    expect(log).toEqual(expected)
  })

  it.each<[AppShortcutId, string, string, string[]]>([
    ['focus-description', 'description', '/reports', ['nav /']],
    ['assign-project', 'project', '/', []],
    ['assign-tags', 'tags', '/projects/abc', ['nav /']],
  ])('%s sets the focus target %s', async (id, target, path, nav) => {
    const timer = fakeTimer({})
    const { d, log } = deps(timer, path)
    await runAppAction(id, d)
    expect(timer.focusTarget).toBe(target)
    expect(log).toEqual(nav)
  })

  it('toggle-widget runs the widget toggle when the widget is on', async () => {
    let toggled = 0
    const { d } = deps(fakeTimer({}), '/', () => toggled++)
    await runAppAction('toggle-widget', d)
    expect(toggled).toBe(1)
  })
})

describe('system-wide actions', () => {
  const noWindow = {} as MainWindowOps
  it.each<[string, GlobalShortcutId, Parameters<typeof fakeTimer>[0], string[]]>([
    ['start from idle', 'global-start-stop', { running: false, toggle: { handled: false } }, ['toast primary: Timer started']],
    ['stop a running timer', 'global-start-stop', { running: true, toggle: { handled: false } }, ['toast primary: Timer stopped']],
    ['the timer view handled it', 'global-start-stop', { running: true, toggle: { handled: true } }, []],
    ['toggle fails', 'global-start-stop', { toggle: fail }, ['toast error: Failed to toggle timer']],
    ['continue never navigates', 'global-continue', { continueLast: true }, ['toast primary: Timer continued']],
    ['continue with nothing to continue', 'global-continue', { continueLast: false }, ['toast neutral: No entries to continue']],
    ['continue fails', 'global-continue', { continueLast: fail }, ['toast error: Failed to continue entry']],
    ['continue-stop continues without navigating', 'global-continue-stop', { continueOrStop: { action: 'continued', handled: false } }, ['toast primary: Timer continued']],
    ['continue-stop stops', 'global-continue-stop', { continueOrStop: { action: 'stopped', handled: false } }, ['toast primary: Timer stopped']],
    ['continue-stop: none', 'global-continue-stop', { continueOrStop: { action: 'none', handled: false } }, ['toast neutral: No entries to continue']],
  ])('%s', async (_name, id, timerOutcomes, expected) => {
    const { d, log } = deps(fakeTimer(timerOutcomes), '/dashboard')
    await runGlobalAction(id, { ...d, mainWindow: noWindow })
    expect(log).toEqual(expected)
  })
})

describe('show / hide app', () => {
  function fakeWindow(visible: boolean, focused: boolean, minimized: boolean) {
    const calls: string[] = []
    const act = (n: string) => async () => void calls.push(n)
    const ops: MainWindowOps = {
      isVisible: async () => visible,
      isFocused: async () => focused,
      isMinimized: async () => minimized,
      hide: act('hide'),
      unminimize: act('unminimize'),
      show: act('show'),
      focus: act('focus'),
    }
    return { ops, calls }
  }
  it.each([
    ['in front: hides', true, true, false, ['hide']],
    ['hidden: shows and focuses', false, false, false, ['show', 'focus']],
    ['visible behind another program: comes to the front', true, false, false, ['show', 'focus']],
    ['minimized: restored', true, false, true, ['unminimize', 'show', 'focus']],
    ['minimized but reported focused: restored, not hidden', true, true, true, ['unminimize', 'show', 'focus']],
  ])('%s', async (_name, visible, focused, minimized, expected) => {
    const w = fakeWindow(visible, focused, minimized)
    await toggleMainWindow(w.ops)
    expect(w.calls).toEqual(expected)
  })
})
