// Every desktop host command the UI calls: name → arguments → reply. `invoke` accepts nothing else,
// so a misspelt command or a wrong argument does not type-check. docs/bridge.md lists the same
// commands with who calls them; the host refuses any command outside its allowed list.

type None = Record<string, never>
/** The window a window command is about; the calling window when absent. */
type WindowArgs = { label?: string }
/** A value of a settings store file ("auth.json" holds text, "settings.json" holds flags). */
export type StoreValue = string | number | boolean | null
type Reply<A, R> = { args: A; reply: R }
/** A release newer than the running one, as the service's manifest offers it. */
export interface UpdateOffer {
  version: string
  notes: string
  pubDate: string
}

export interface HostCommands {
  // timer and sync
  set_timer_active: Reply<{ active: boolean }, null>
  set_sync_config: Reply<{ baseUrl: string | null; token: string | null }, null>
  // widget window
  set_widget_interactive: Reply<{ interactive: boolean }, null>
  is_cursor_over_widget: Reply<None, boolean>
  // settings store files
  store_get: Reply<{ file: string; key: string }, StoreValue>
  store_set: Reply<{ file: string; key: string; value: StoreValue }, null>
  store_delete: Reply<{ file: string; key: string }, null>
  // windows
  window_list: Reply<None, string[]>
  window_show: Reply<WindowArgs, null>
  window_hide: Reply<WindowArgs, null>
  window_unminimize: Reply<WindowArgs, null>
  window_set_focus: Reply<WindowArgs, null>
  window_start_dragging: Reply<WindowArgs, null>
  window_is_visible: Reply<WindowArgs, boolean>
  window_is_focused: Reply<WindowArgs, boolean>
  window_is_minimized: Reply<WindowArgs, boolean>
  window_scale_factor: Reply<WindowArgs, number>
  window_outer_position: Reply<WindowArgs, { x: number; y: number }>
  window_outer_size: Reply<WindowArgs, { width: number; height: number }>
  window_set_size: Reply<WindowArgs & { width: number; height: number }, null>
  window_set_position: Reply<WindowArgs & { x: number; y: number }, null>
  // system-wide shortcuts
  shortcut_register: Reply<{ shortcut: string }, null>
  shortcut_unregister_all: Reply<None, null>
  // application and self-update: the check remembers the release it found; install takes that one
  app_version: Reply<None, string>
  update_check: Reply<None, UpdateOffer | null>
  update_download_and_install: Reply<None, null>
  process_restart: Reply<None, null>
  // system
  os_platform: Reply<None, string>
  open_url: Reply<{ url: string }, null>
}

export type HostCommand = keyof HostCommands
export type HostArgs<C extends HostCommand> = HostCommands[C]['args']
export type HostReply<C extends HostCommand> = HostCommands[C]['reply']
/** The argument object may be left out when every argument is optional. */
export type InvokeArgs<C extends HostCommand> = Record<never, never> extends HostArgs<C> ? [args?: HostArgs<C>] : [args: HostArgs<C>]
