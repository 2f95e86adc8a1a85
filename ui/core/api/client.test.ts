import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { activeWorkspaceId } from '../activeWorkspaceId'
import { ApiError, apiFetch, errorText, isNetworkFailure, NETWORK_FAILURE_TEXT, setToken } from './client'

type Call = { url: string; init: RequestInit }
let calls: Call[]
let replies: (() => Response)[]

const json = (status: number, body: unknown) => () =>
  new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } })

beforeEach(() => {
  calls = []
  replies = []
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push({ url, init })
    const next = replies.shift()
    if (!next) throw new TypeError('network down')
    return next()
  })
  activeWorkspaceId.value = null
})
afterEach(() => {
  vi.unstubAllGlobals()
  delete (globalThis as { window?: unknown }).window
})

const headers = (c: Call) => c.init.headers as Record<string, string>

describe('apiFetch', () => {
  it('sends cookies, the time zone and no workspace before one is active, and no bearer outside the host', async () => {
    replies.push(json(200, []))
    await apiFetch('/api/tags')
    expect(calls[0].url).toBe('/api/tags')
    expect(calls[0].init.credentials).toBe('include')
    expect(calls[0].init.cache).toBe('no-store')
    expect(headers(calls[0])['X-Workspace-Id']).toBeUndefined()
    expect(headers(calls[0]).Authorization).toBeUndefined()
    expect(headers(calls[0])['X-Timezone']).toBeTruthy()
  })

  it('names the active workspace and encodes bodies as JSON', async () => {
    activeWorkspaceId.value = 'ws1'
    replies.push(json(201, { id: 'p' }))
    const res = await apiFetch('/api/projects', { method: 'POST', body: { name: 'x' }, query: { a: 1, b: undefined, c: null } })
    expect(res).toEqual({ id: 'p' })
    expect(calls[0].url).toBe('/api/projects?a=1')
    expect(headers(calls[0])['X-Workspace-Id']).toBe('ws1')
    expect(headers(calls[0])['content-type']).toBe('application/json')
    expect(calls[0].init.body).toBe('{"name":"x"}')
  })

  it.each([
    ['GET', 503, 2],
    ['GET', 409, 2],
    ['GET', 404, 1],
    ['POST', 503, 1],
    ['DELETE', 500, 1],
  ] as const)('%s failing with %i is sent %i time(s)', async (method, status, times) => {
    replies.push(json(status, { statusMessage: 'nope' }), json(200, { ok: true }))
    const attempt = apiFetch('/api/x', { method })
    if (times === 2) await expect(attempt).resolves.toEqual({ ok: true })
    else await expect(attempt).rejects.toMatchObject({ status, statusCode: status, data: { statusMessage: 'nope' } })
    expect(calls).toHaveLength(times)
  })

  it('repeats a read that got no response once, then throws a failure without status', async () => {
    const err = (await apiFetch("/api/x").catch((e: unknown) => e)) as ApiError
    expect(err).toBeInstanceOf(ApiError)
    expect(err.status).toBeUndefined()
    expect(calls).toHaveLength(2)
  })

  it('yields nothing for 204 and text for text answers', async () => {
    replies.push(() => new Response(null, { status: 204 }), () => new Response('hi', { status: 200, headers: { 'content-type': 'text/plain' } }))
    expect(await apiFetch('/api/a', { method: 'DELETE' })).toBeUndefined()
    expect(await apiFetch('/api/b')).toBe('hi')
  })

  it('hands back a file answer byte for byte, and still reads the message of a failed one', async () => {
    const bytes = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0xff, 0xfe, 0x00])
    replies.push(() => new Response(bytes, { status: 200, headers: { 'content-type': 'application/pdf' } }))
    const blob = await apiFetch<Blob>('/api/file', { method: 'POST', body: {}, responseType: 'blob' })
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(bytes)
    replies.push(json(503, { statusMessage: 'No renderer' }))
    const err = (await apiFetch('/api/file', { method: 'POST', body: {}, responseType: 'blob' }).catch((e: unknown) => e)) as ApiError
    expect(err.statusMessage).toBe('No renderer')
  })
})

describe('inside the desktop host', () => {
  function installHost(store: Record<string, string>) {
    const invoked: [string, Record<string, unknown>][] = []
    ;(globalThis as { window?: unknown }).window = {
      __ORVELLA_HOST__: {
        invoke: async (cmd: string, args: Record<string, unknown>) => {
          invoked.push([cmd, args])
          if (cmd === 'store_get') return store[args.key as string] ?? null
          if (cmd === 'store_set') store[args.key as string] = args.value as string
          if (cmd === 'store_delete') delete store[args.key as string]
          return null
        },
        listen: () => () => {},
        emit: () => {},
      },
    }
    return invoked
  }

  it('sends the stored token as bearer and no cookies', async () => {
    installHost({ token: 'abc' })
    replies.push(json(200, {}))
    await apiFetch('/api/tags')
    expect(headers(calls[0]).Authorization).toBe('Bearer abc')
    expect(calls[0].init.credentials).toBeUndefined()
  })

  it('sends neither bearer nor cookies without a stored token', async () => {
    installHost({})
    replies.push(json(200, {}))
    await apiFetch('/api/tags')
    expect(headers(calls[0]).Authorization).toBeUndefined()
    expect(calls[0].init.credentials).toBeUndefined()
  })

  it('setToken(null) deletes the token and tells the host with a null token', async () => {
    const store = { token: 'abc' }
    const invoked = installHost(store)
    ;(globalThis as { location?: unknown }).location = { origin: 'http://ui.local' }
    await setToken(null)
    expect(store).toEqual({})
    expect(invoked.at(-1)).toEqual(['set_sync_config', { baseUrl: 'http://ui.local', token: null }])
  })
})

describe('errorText', () => {
  const text = (status: number, body: string, type = 'application/json') => () => new Response(body, { status, headers: { 'content-type': type } })
  it.each<[string, (() => Response) | null, string, boolean]>([
    ['a refusal with the service\'s reason', json(403, { statusMessage: 'Viewers cannot track time' }), 'Viewers cannot track time', false],
    ['a conflict with its reason', json(409, { statusMessage: 'A timer is already running' }), 'A timer is already running', false],
    ['a refusal without a body', text(403, ''), "Your role in this workspace doesn't allow this.", false],
    ['a proxy\'s error page', text(502, '<html>Bad gateway</html>', 'text/html'), 'The server failed (502); try again later.', false],
    ['no answer at all', null, NETWORK_FAILURE_TEXT, true],
  ])('%s', async (_what, reply, expected, network) => {
    if (reply) replies.push(reply)
    const e = await apiFetch('/api/x', { method: 'POST', body: {} }).catch((x: unknown) => x)
    expect(e).toBeInstanceOf(ApiError)
    expect(errorText(e)).toBe(expected)
    expect(isNetworkFailure(e)).toBe(network)
  })
})
