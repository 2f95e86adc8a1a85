// Wires the shortcuts into a window's UI root: the in-window key handler in every window but the
// desktop widget, the system-wide shortcuts in the desktop host's main window only.
import { onBeforeUnmount, onMounted, watch } from 'vue'
import { useRoute, useRouter } from 'vue-router'
import { invoke, listen, type Unlisten } from '../bridge'
import { useTimerStore } from '../stores/timer'
import { useNotify } from '../toast'
import { runAppAction, runGlobalAction, type ActionDeps, type MainWindowOps } from './actions'
import { GLOBAL_SHORTCUT_IDS } from './definitions'
import { createRegistrar, pressedShortcut, SHORTCUT_EVENT } from './globalShortcuts'
import { createKeyHandler, isTypingTarget } from './keyHandler'
import { hostWindowLabel } from './platform'
import { useShortcutSettingsStore, useShortcutsHelpStore } from './store'
import { widgetToggle } from './widgetToggle'

function mainWindowOps(): MainWindowOps {
  const read = (cmd: 'window_is_visible' | 'window_is_focused' | 'window_is_minimized') => () =>
    invoke(cmd, { label: 'main' }).then((v) => v === true, () => false)
  const act = (cmd: 'window_hide' | 'window_unminimize' | 'window_show' | 'window_set_focus') => () =>
    invoke(cmd, { label: 'main' }).then(() => undefined, () => undefined)
  return {
    isVisible: read('window_is_visible'),
    isFocused: read('window_is_focused'),
    isMinimized: read('window_is_minimized'),
    hide: act('window_hide'),
    unminimize: act('window_unminimize'),
    show: act('window_show'),
    focus: act('window_set_focus'),
  }
}

export function useKeyboardShortcuts() {
  // The widget window is a 140-pixel pill with its own controls: a G prefix there would load a
  // whole page into it, and the widget leaves the timer to the main window.
  const windowLabel = hostWindowLabel()
  if (windowLabel === 'widget') return

  const settings = useShortcutSettingsStore()
  const help = useShortcutsHelpStore()
  const timer = useTimerStore()
  const notify = useNotify()
  const router = useRouter()
  const route = useRoute()

  const deps: ActionDeps = {
    timer,
    notify,
    navigate: (path) => void router.push(path),
    currentPath: () => route.path,
    openHelp: () => (help.open = true),
    widgetToggle,
  }

  const keys = createKeyHandler({
    isTyping: () => isTypingTarget(document.activeElement),
    keyOf: (id) => settings.getKey(id),
    navigate: deps.navigate,
    openHelp: deps.openHelp,
    closeHelp: () => (help.open = false),
    run: (id) => void runAppAction(id, deps),
  })
  onMounted(() => window.addEventListener('keydown', keys.onKeyDown))
  onBeforeUnmount(() => {
    window.removeEventListener('keydown', keys.onKeyDown)
    keys.dispose()
  })

  if (windowLabel !== 'main') return

  const registrar = createRegistrar({
    register: (shortcut) => invoke('shortcut_register', { shortcut }),
    unregisterAll: () => invoke('shortcut_unregister_all'),
  })
  const globalKeys = () => GLOBAL_SHORTCUT_IDS.map((id) => settings.getKey(id))
  const onPress = (payload: unknown) => {
    const id = pressedShortcut(payload ?? {}, (g) => settings.getKey(g))
    if (id) void runGlobalAction(id, { ...deps, mainWindow: mainWindowOps() })
  }

  let unlisten: Unlisten | null = null
  let torn = false
  onMounted(async () => {
    const off = await listen(SHORTCUT_EVENT, onPress).catch(() => null)
    if (torn) off?.()
    else unlisten = off
    if (!torn) void registrar.register(globalKeys())
  })
  watch(globalKeys, (now, before) => {
    if (!torn && now.some((k, i) => k !== before[i])) void registrar.register(now)
  })
  onBeforeUnmount(() => {
    torn = true
    unlisten?.()
    void registrar.cleanup()
  })
}
