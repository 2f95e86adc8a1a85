import { describe, expect, it } from 'vitest'
import type { TimeEntry } from '../records'
import { TimerAlreadyRunningError, type ContinueOrStopOutcome, type ToggleOutcome } from '../stores/timer'
import { runAppAction, runGlobalAction, toggleMainWindow, type ActionDeps, type MainWindowOps, type TimerOps } from './actions'
import type { AppShortcutId, GlobalShortcutId } from './definitions'

type Outcome<T> = T | Error

function fakeTimer(o: {
  toggle?: Outcome<ToggleOutcome>
  continueLast?: Outcome<boolean>
  continueOrStop?: Outcome<ContinueOrStopOutcome>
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
    notify: (title, color, description) => log.push(`toast ${color}: ${title}${description ? ` (${description})` : ''}`),
    navigate: (p) => log.push(`nav ${p}`),
    currentPath: () => path,
    openHelp: () => log.push('help'),
    widgetToggle: () => widget,
  }
  return { d, log }
}

const fail = new Error('offline')
const entry = (extra: Partial<TimeEntry> = {}) => ({ id: 'e', startTime: '2026-03-11T09:00:00Z', ...extra }) as TimeEntry
const started = { action: 'started', entry: entry() } as const
const stopped = { action: 'stopped', entry: entry() } as const
const stoppedWithFailedPush = {
  action: 'stopped',
  entry: entry({ pushResults: [{ integrationId: 'Redmine', ok: false, error: 'timeout' }, { integrationId: 'Other', ok: true }] }),
} as const
const pushWarning = 'toast warning: Saved locally — Redmine sync failed (timeout)'
const elsewhere = 'toast warning: A timer is already running (It was started on another device — showing it here.)'

describe('in-window actions', () => {
  it.each<[string, AppShortcutId, Parameters<typeof fakeTimer>[0], string, string[]]>([
    ['start-stop: the running clock shows a start', 'start-stop', { toggle: started }, '/dashboard', []],
    ['start-stop: a stop is said, with failed pushes', 'start-stop', { toggle: stoppedWithFailedPush }, '/', ['toast primary: Timer stopped', pushWarning]],
    ['start-stop: a toggle under way drops this one', 'start-stop', { toggle: null }, '/', []],
    ['start-stop: a timer running elsewhere', 'start-stop', { toggle: new TimerAlreadyRunningError() }, '/', [elsewhere]],
    ['start-stop fails', 'start-stop', { toggle: fail }, '/', ['toast error: Failed to toggle timer (offline)']],
    ['continue with no entries', 'continue', { continueLast: false }, '/dashboard', ['toast neutral: No entries to continue']],
    ['continue elsewhere goes to the timer', 'continue', { continueLast: true }, '/dashboard', ['nav /', 'toast primary: Timer continued']],
    ['continue on the timer view stays', 'continue', { continueLast: true }, '/', ['toast primary: Timer continued']],
    ['continue fails', 'continue', { continueLast: fail }, '/dashboard', ['toast error: Failed to continue entry (offline)']],
    ['continue-stop: none', 'continue-stop', { continueOrStop: { action: 'none' } }, '/tags', ['toast neutral: No entries to continue']],
    ['continue-stop: continued', 'continue-stop', { continueOrStop: { action: 'continued' } }, '/tags', ['nav /', 'toast primary: Timer continued']],
    ['continue-stop: stopped stays on the page', 'continue-stop', { continueOrStop: stoppedWithFailedPush }, '/tags', ['toast primary: Timer stopped', pushWarning]],
    ['continue-stop: a toggle under way', 'continue-stop', { continueOrStop: null }, '/', []],
    ['continue-stop fails', 'continue-stop', { continueOrStop: fail }, '/', ['toast error: Failed to continue entry (offline)']],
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
    ['start from idle', 'global-start-stop', { toggle: started }, ['toast primary: Timer started']],
    ['stop a running timer', 'global-start-stop', { toggle: stopped }, ['toast primary: Timer stopped']],
    ['a timer running elsewhere', 'global-start-stop', { toggle: new TimerAlreadyRunningError() }, [elsewhere]],
    ['toggle fails', 'global-start-stop', { toggle: fail }, ['toast error: Failed to toggle timer (offline)']],
    ['continue never navigates', 'global-continue', { continueLast: true }, ['toast primary: Timer continued']],
    ['continue with nothing to continue', 'global-continue', { continueLast: false }, ['toast neutral: No entries to continue']],
    ['continue fails', 'global-continue', { continueLast: fail }, ['toast error: Failed to continue entry (offline)']],
    ['continue-stop continues without navigating', 'global-continue-stop', { continueOrStop: { action: 'continued' } }, ['toast primary: Timer continued']],
    ['continue-stop stops', 'global-continue-stop', { continueOrStop: stopped }, ['toast primary: Timer stopped']],
    ['continue-stop: none', 'global-continue-stop', { continueOrStop: { action: 'none' } }, ['toast neutral: No entries to continue']],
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
