// What each shortcut does, in the window and system-wide; the same timer operations as the views use.
import type { ContinueOrStopOutcome, FocusTarget, ToggleOutcome } from '../stores/timer'
import { reportStopped, toggleAndReport } from '../timerReports'
import type { Notifier } from '../toast'
import type { AppShortcutId, GlobalShortcutId } from './definitions'
import { errorText } from '../api/client'

export interface TimerOps {
  toggle(): Promise<ToggleOutcome>
  continueLast(): Promise<boolean>
  continueOrStop(): Promise<ContinueOrStopOutcome>
  focusTarget: FocusTarget
}

export interface ActionDeps {
  timer: TimerOps
  notify: Notifier
  navigate: (path: string) => void
  currentPath(): string
  openHelp: () => void
  /** The widget's toggle where the widget is switched on, else null. */
  widgetToggle(): (() => unknown) | null
}

const FOCUS: Partial<Record<AppShortcutId, Exclude<FocusTarget, null>>> = {
  'focus-description': 'description',
  'assign-project': 'project',
  'assign-tags': 'tags',
}

function toTimerView(deps: ActionDeps) {
  if (deps.currentPath() !== '/') deps.navigate('/')
}

async function continueLast(deps: ActionDeps, navigate: boolean) {
  let continued: boolean
  try {
    continued = await deps.timer.continueLast()
  } catch (e) {
    deps.notify('Failed to continue entry', 'error', errorText(e))
    return
  }
  if (!continued) {
    deps.notify('No entries to continue', 'neutral')
    return
  }
  if (navigate) toTimerView(deps)
  deps.notify('Timer continued', 'primary')
}

async function continueOrStop(deps: ActionDeps, navigate: boolean) {
  let result: ContinueOrStopOutcome
  try {
    result = await deps.timer.continueOrStop()
  } catch (e) {
    deps.notify('Failed to continue entry', 'error', errorText(e))
    return
  }
  if (!result) return
  if (result.action === 'none') {
    deps.notify('No entries to continue', 'neutral')
    return
  }
  if (result.action === 'stopped') {
    reportStopped(deps.notify, result.entry)
    return
  }
  if (navigate) toTimerView(deps)
  deps.notify('Timer continued', 'primary')
}

export async function runAppAction(id: AppShortcutId, deps: ActionDeps): Promise<void> {
  switch (id) {
    case 'start-stop':
      // in the window the running clock shows a start; a stop and a failure are said
      await toggleAndReport(deps.timer, deps.notify, { failure: 'Failed to toggle timer' })
      return
    case 'continue':
      return continueLast(deps, true)
    case 'continue-stop':
      return continueOrStop(deps, true)
    case 'focus-description':
    case 'assign-project':
    case 'assign-tags':
      deps.timer.focusTarget = FOCUS[id]!
      toTimerView(deps)
      return
    case 'toggle-widget': {
      const toggle = deps.widgetToggle()
      if (toggle) await Promise.resolve(toggle()).catch(() => {})
      return
    }
    case 'show-help':
      deps.openHelp()
      return
  }
}

export interface MainWindowOps {
  isVisible(): Promise<boolean>
  isFocused(): Promise<boolean>
  isMinimized(): Promise<boolean>
  hide(): Promise<void>
  unminimize(): Promise<void>
  show(): Promise<void>
  focus(): Promise<void>
}

export async function toggleMainWindow(w: MainWindowOps): Promise<void> {
  const [visible, focused, minimized] = await Promise.all([w.isVisible(), w.isFocused(), w.isMinimized()])
  if (visible && focused && !minimized) {
    await w.hide()
    return
  }
  if (minimized) await w.unminimize()
  await w.show()
  await w.focus()
}

export async function runGlobalAction(id: GlobalShortcutId, deps: ActionDeps & { mainWindow: MainWindowOps }): Promise<void> {
  switch (id) {
    case 'global-toggle-app':
      return toggleMainWindow(deps.mainWindow)
    case 'global-start-stop':
      // the window may be hidden or behind another program: every outcome is said
      await toggleAndReport(deps.timer, deps.notify, { failure: 'Failed to toggle timer', announceStart: true })
      return
    case 'global-continue':
      return continueLast(deps, false)
    case 'global-continue-stop':
      return continueOrStop(deps, false)
  }
}
