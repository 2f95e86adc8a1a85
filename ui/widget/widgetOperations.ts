// The main window's handle on the widget window: show, hide, toggle with the saved preference,
// broadcasts to the widget and the commands it sends back. One set per window.
import { ref } from 'vue'
import { emit, invoke, isDesktopHost, listen, type Unlisten } from '../core/bridge'
import {
  TIMER_STATE, TIMER_TOGGLE, TIMER_UPDATE, TRAY_TOGGLE_WIDGET, WIDGET_DATA, WIDGET_READY,
  type TimerState, type WidgetData,
} from './events'

const WIDGET_LABEL = 'widget'
const SETTINGS_FILE = 'settings.json'
const ENABLED_KEY = 'widgetEnabled'

export const isWidgetVisible = ref(false)

async function widgetWindowExists(): Promise<boolean> {
  try {
    const labels = await invoke('window_list')
    return Array.isArray(labels) && labels.includes(WIDGET_LABEL)
  } catch {
    return false
  }
}

export async function showWidget(): Promise<void> {
  if (!isDesktopHost() || isWidgetVisible.value) return
  if (!(await widgetWindowExists())) return
  try {
    await invoke('window_show', { label: WIDGET_LABEL })
    isWidgetVisible.value = true
  } catch {
    // the window stays as it was
  }
}

export async function hideWidget(): Promise<void> {
  if (!isWidgetVisible.value) return
  if (!(await widgetWindowExists())) return
  try {
    await invoke('window_hide', { label: WIDGET_LABEL })
  } catch {
    // nothing to undo: the next show starts from the hidden state anyway
  }
  isWidgetVisible.value = false
}

async function savePreference(enabled: boolean): Promise<void> {
  try {
    await invoke('store_set', { file: SETTINGS_FILE, key: ENABLED_KEY, value: enabled })
  } catch {
    // an unsaved preference only means the widget shows at the next start
  }
}

// Toggles run one after another: a second tray click during the first must see its outcome.
let toggling: Promise<void> = Promise.resolve()

export function toggleWidget(): Promise<void> {
  toggling = toggling.then(async () => {
    if (isWidgetVisible.value) {
      await hideWidget()
      await savePreference(false)
    } else {
      await showWidget()
      await savePreference(true)
    }
  })
  return toggling
}

export async function loadPreference(): Promise<boolean> {
  try {
    return (await invoke('store_get', { file: SETTINGS_FILE, key: ENABLED_KEY })) !== false
  } catch {
    return true
  }
}

export function broadcastTimerState(state: TimerState): void {
  if (isWidgetVisible.value) void Promise.resolve(emit(TIMER_STATE, state)).catch(() => {})
}

export function broadcastWidgetData(data: WidgetData): void {
  if (isWidgetVisible.value) void Promise.resolve(emit(WIDGET_DATA, data)).catch(() => {})
}

export interface WidgetCommandHandlers {
  onToggle(): void
  onUpdate(payload: unknown): void
  onReady(): void
}

export async function listenForWidgetCommands(handlers: WidgetCommandHandlers): Promise<Unlisten> {
  const wanted: [string, (payload: unknown) => void][] = [
    [TIMER_TOGGLE, () => handlers.onToggle()],
    [TIMER_UPDATE, (payload) => handlers.onUpdate(payload)],
    [WIDGET_READY, () => handlers.onReady()],
    [TRAY_TOGGLE_WIDGET, () => void toggleWidget()],
  ]
  const offs = await Promise.all(wanted.map(([event, fn]) => listen(event, fn).catch(() => null)))
  return () => offs.forEach((off) => off?.())
}

export function resetWidgetOperationsForTests() {
  isWidgetVisible.value = false
  toggling = Promise.resolve()
}
