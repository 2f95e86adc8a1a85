// A stand-in for the desktop host's bridge shim, for pages that Playwright opens in place of the host's
// windows. Pass it to `context.addInitScript(installHostBridgeStub, { token, windows })`: it runs inside
// each page, so it must not use anything from this module.
//
// Commands answer like the Linux host: the session token from auth.json, settings.json kept in
// localStorage (shared by the context's pages), window geometry, and the main window's state in
// `window.__fakeHost.win` (visible, focused, minimized), which a test may change. `windows` is what
// window_list reports: without 'widget' the main window never shows a widget. Events emitted by one page
// reach the others over a BroadcastChannel; `__ORVELLA_HOST__.__dispatch(event, payload)` plays the host
// sending one. Every command, and every emit as `emit <event>`, is recorded in `window.__fakeHost.calls`;
// window_set_size also calls `window.__fakeHostResize(width, height)` when the test exposed it.
export function installHostBridgeStub({ token, windows = ['main'] }) {
  const label = location.pathname.startsWith('/widget') ? 'widget' : 'main'
  const calls = []
  const handlers = new Map()
  const channel = new BroadcastChannel('orvella-fake-host')
  const settingsKey = 'fake-host-settings.json'
  const settings = () => JSON.parse(localStorage.getItem(settingsKey) ?? '{}')
  const stores = { 'auth.json': { token } }
  const frame = label === 'widget' ? { x: 20, y: 20, width: 140, height: 30 } : { x: 0, y: 0, width: 1280, height: 800 }
  const win = { visible: true, focused: true, minimized: false }
  const dispatch = (event, payload) => {
    for (const h of [...(handlers.get(event) ?? [])]) h(payload)
  }
  channel.onmessage = ({ data }) => {
    if (data.from !== label && (!data.target || data.target === label)) dispatch(data.event, data.payload)
  }
  const answers = {
    os_platform: () => 'linux',
    window_list: () => windows,
    window_is_visible: () => win.visible,
    window_is_focused: () => win.focused,
    window_is_minimized: () => win.minimized,
    window_scale_factor: () => 1,
    window_outer_position: () => ({ x: frame.x, y: frame.y }),
    window_outer_size: () => ({ width: frame.width, height: frame.height }),
    window_set_size: ({ width, height }) => {
      Object.assign(frame, { width, height })
      return window.__fakeHostResize?.(width, height) ?? null
    },
    window_set_position: ({ x, y }) => void Object.assign(frame, { x, y }),
    is_cursor_over_widget: () => false,
    store_get: ({ file, key }) => (file === 'settings.json' ? settings() : stores[file] ?? {})[key] ?? null,
    store_set: ({ file, key, value }) => {
      if (file === 'settings.json') localStorage.setItem(settingsKey, JSON.stringify({ ...settings(), [key]: value }))
      else (stores[file] ??= {})[key] = value
      return null
    },
  }
  window.__fakeHost = { label, calls, frame, win }
  window.__ORVELLA_HOST__ = {
    async invoke(command, args = {}) {
      calls.push({ command, args })
      return (answers[command] ?? (() => null))(args) ?? null
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set())
      handlers.get(event).add(handler)
      return () => handlers.get(event)?.delete(handler)
    },
    emit(event, payload = null) {
      calls.push({ command: `emit ${event}`, args: payload })
      channel.postMessage({ from: label, event, payload: JSON.parse(JSON.stringify(payload ?? null)) })
    },
    __dispatch: dispatch,
  }
}
