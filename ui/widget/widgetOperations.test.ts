import { guardRedirect } from '../core/guard'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { isWidgetWindow, resetWidgetPlatformForTests, widgetSupported } from './platform'
import {
  broadcastTimerState, isWidgetVisible, listenForWidgetCommands, loadPreference, resetWidgetOperationsForTests,
  showWidget, toggleWidget,
} from './widgetOperations'

// A stand-in for the host's shim: windows, one settings file, relayed events and a call log.
function fakeHost(opts: { windows?: string[]; platform?: string; failing?: Set<string>; settings?: Record<string, unknown> } = {}) {
  const calls: [string, Record<string, unknown>][] = []
  const emitted: [string, unknown][] = []
  const handlers = new Map<string, Set<(p: unknown) => void>>()
  const settings: Record<string, unknown> = opts.settings ?? {}
  const answers: Record<string, (a: Record<string, unknown>) => unknown> = {
    window_list: () => opts.windows ?? ['main', 'widget'],
    window_show: () => null,
    window_hide: () => null,
    os_platform: () => opts.platform ?? 'linux',
    store_get: (a) => (a.key as string) in settings ? settings[a.key as string] : null,
    store_set: (a) => {
      settings[a.key as string] = a.value
      return null
    },
  }
  const shim = {
    async invoke(command: string, args: Record<string, unknown> = {}) {
      calls.push([command, args])
      if (opts.failing?.has(command)) throw new Error(`command ${command} failed`)
      const answer = answers[command]
      if (!answer) throw new Error(`command ${command} not found`)
      return answer(args)
    },
    listen(event: string, handler: (p: unknown) => void) {
      if (!handlers.has(event)) handlers.set(event, new Set())
      handlers.get(event)!.add(handler)
      return () => handlers.get(event)?.delete(handler)
    },
    emit(event: string, payload?: unknown) {
      emitted.push([event, payload])
    },
  }
  vi.stubGlobal('window', { __ORVELLA_HOST__: shim })
  return {
    calls, emitted, settings,
    dispatch: (event: string, payload: unknown = null) => handlers.get(event)?.forEach((h) => h(payload)),
    listening: () => [...handlers.values()].reduce((n, s) => n + s.size, 0),
    windowCalls: () => calls.filter(([c]) => c === 'window_show' || c === 'window_hide').map(([c, a]) => `${c}:${String(a.label)}`),
  }
}

beforeEach(() => {
  resetWidgetOperationsForTests()
  resetWidgetPlatformForTests()
})
afterEach(() => vi.unstubAllGlobals())

const idle = { isRunning: false, formattedTime: '00:00:00', description: '', projectId: null, projectColor: 'x', tagIds: [], billable: true, startTime: null }

describe('showing and hiding the widget', () => {
  it('tray toggle twice shows, then hides, and leaves widgetEnabled false', async () => {
    const host = fakeHost()
    const stop = await listenForWidgetCommands({ onToggle() {}, onUpdate() {}, onReady() {} })
    host.dispatch('tray:toggle-widget')
    host.dispatch('tray:toggle-widget')
    await toggleWidget() // queued behind both tray toggles: shows again
    expect(host.windowCalls()).toEqual(['window_show:widget', 'window_hide:widget', 'window_show:widget'])
    expect(host.settings.widgetEnabled).toBe(true)
    await toggleWidget()
    expect(host.settings.widgetEnabled).toBe(false)
    expect(isWidgetVisible.value).toBe(false)
    expect(await loadPreference()).toBe(false)
    stop()
    expect(host.listening()).toBe(0)
  })

  it('does nothing when the widget window does not exist, but still saves the choice', async () => {
    const host = fakeHost({ windows: ['main'] })
    await toggleWidget()
    expect(host.windowCalls()).toEqual([])
    expect(isWidgetVisible.value).toBe(false)
    expect(host.settings.widgetEnabled).toBe(true)
  })

  it('ignores a store that cannot be written', async () => {
    const host = fakeHost({ failing: new Set(['store_set']) })
    await toggleWidget()
    expect(isWidgetVisible.value).toBe(true)
    await toggleWidget()
    expect(host.windowCalls()).toEqual(['window_show:widget', 'window_hide:widget'])
  })

  it('a second show is not sent while the widget is visible', async () => {
    const host = fakeHost()
    await showWidget()
    await showWidget()
    expect(host.windowCalls()).toEqual(['window_show:widget'])
  })

  it('outside the host nothing is shown', async () => {
    await showWidget()
    expect(isWidgetVisible.value).toBe(false)
  })

  it.each<[string, Record<string, unknown>, Set<string> | undefined, boolean]>([
    ['absent', {}, undefined, true],
    ['false', { widgetEnabled: false }, undefined, false],
    ['true', { widgetEnabled: true }, undefined, true],
    ['not a boolean', { widgetEnabled: 'false' }, undefined, true],
    ['unreadable', { widgetEnabled: false }, new Set(['store_get']), true],
  ])('the preference when %s', async (_, settings, failing, expected) => {
    fakeHost({ settings, failing })
    expect(await loadPreference()).toBe(expected)
  })
})

describe('broadcasts and platform', () => {
  it('reach the widget only while it is visible', async () => {
    const host = fakeHost()
    broadcastTimerState(idle)
    await showWidget()
    broadcastTimerState(idle)
    expect(host.emitted).toEqual([['timer:state', idle]])
  })

  it.each<[string | undefined, Set<string> | undefined, boolean]>([
    ['macos', undefined, true],
    ['linux', undefined, true],
    ['windows', undefined, false],
    [undefined, new Set(['os_platform']), false],
  ])('platform %s (failing: %o) runs the widget: %s', async (platform, failing, expected) => {
    fakeHost({ platform, failing })
    expect(await widgetSupported()).toBe(expected)
  })

  it.each([['/widget', true], ['/widget/', true], ['/', false], ['/widgets', false], ['/settings', false]])(
    '%s is the widget window: %s',
    (path, yes) => expect(isWidgetWindow(path)).toBe(yes),
  )
})

describe('the widget route', () => {
  it.each([[null], [{ id: 'u1', email: 'a@b.c', name: 'A' }]])('is never redirected (user %o)', (user) =>
    expect(guardRedirect('/widget', user)).toBeNull(),
  )
})
