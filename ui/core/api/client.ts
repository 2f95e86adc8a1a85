// ApiClient: every request to the service goes through apiFetch. It attaches the session (cookie in a
// browser, bearer token inside the desktop host), the active workspace and the local time zone,
// and hands failures back unchanged: no toasts, no redirects.
import { runtimeConfig, serviceBaseUrl } from '../config'
import { invoke, isDesktopHost, storeGet, storeSet } from '../bridge'
import { activeWorkspaceId } from '../activeWorkspaceId'

export type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE'

export interface ApiOptions {
  method?: Method
  body?: unknown
  query?: Record<string, string | number | boolean | null | undefined>
  headers?: Record<string, string>
  /** 'blob' hands back a successful answer's bytes untouched (a file); failures are read as usual. */
  responseType?: 'json' | 'blob'
}

export class ApiError extends Error {
  readonly status?: number
  readonly statusText: string
  readonly data: unknown
  readonly response?: Response

  constructor(message: string, init: { status?: number; statusText?: string; data?: unknown; response?: Response }) {
    super(message)
    this.name = 'ApiError'
    this.status = init.status
    this.statusText = init.statusText ?? ''
    this.data = init.data
    this.response = init.response
  }

  get statusCode(): number | undefined {
    return this.status
  }

  /** The service's readable message, when it sent one. */
  get statusMessage(): string | undefined {
    const d = this.data as { statusMessage?: unknown } | null
    return d && typeof d.statusMessage === 'string' ? d.statusMessage : undefined
  }
}

export function errorStatus(e: unknown): number | undefined {
  return e instanceof ApiError ? e.status : (e as { status?: number } | null)?.status
}

export function errorMessage(e: unknown): string | undefined {
  if (e instanceof ApiError) return e.statusMessage
  const d = (e as { data?: { statusMessage?: string } } | null)?.data
  return d?.statusMessage
}

/** The request never got an answer (no connection, the service down): the one case where "check your
 *  connection" names the cause. */
export function isNetworkFailure(e: unknown): boolean {
  return e instanceof ApiError && e.status === undefined
}

export const NETWORK_FAILURE_TEXT = 'Check your connection and try again.'

/** What a failed request says about itself, for a toast or an error block: the service's own reason when
 *  it gave one, since it knows why (a role, a conflict, a bad field) and a guess here would name the
 *  wrong cause. */
export function errorText(e: unknown): string {
  const message = errorMessage(e)
  if (message) return message
  if (isNetworkFailure(e)) return NETWORK_FAILURE_TEXT
  const status = errorStatus(e)
  if (status === 403) return "Your role in this workspace doesn't allow this."
  if (status === 404) return 'It no longer exists; reload to see the current state.'
  if (status !== undefined && status >= 500) return `The server failed (${status}); try again later.`
  if (status !== undefined) return `The server refused the request (${status}).`
  return e instanceof Error && e.message ? e.message : 'An unexpected error occurred.'
}

const AUTH_STORE = 'auth.json'
const TOKEN_KEY = 'token'

export async function getToken(): Promise<string | null> {
  if (!isDesktopHost()) return null
  try {
    return await storeGet(AUTH_STORE, TOKEN_KEY)
  } catch {
    return null
  }
}

export async function setToken(token: string | null): Promise<void> {
  if (!isDesktopHost()) return
  try {
    await storeSet(AUTH_STORE, TOKEN_KEY, token)
  } catch {
    // a failing store write leaves the old token; the next sign-in overwrites it
  }
  try {
    await invoke('set_sync_config', { baseUrl: serviceBaseUrl(), token })
  } catch {
    // the host's sync loop is a convenience; the UI works without it
  }
}

export function localTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC'
  } catch {
    return 'UTC'
  }
}

const RETRY_STATUSES = new Set([408, 409, 425, 429, 500, 502, 503, 504])
const WRITES = new Set(['POST', 'PUT', 'PATCH', 'DELETE'])

export function buildUrl(path: string, query?: ApiOptions['query']): string {
  let url = runtimeConfig.apiBase + path
  if (query) {
    const params = new URLSearchParams()
    for (const [k, v] of Object.entries(query)) if (v !== undefined && v !== null) params.append(k, String(v))
    const qs = params.toString()
    if (qs) url += (url.includes('?') ? '&' : '?') + qs
  }
  return url
}

async function parseBody(response: Response): Promise<unknown> {
  if ([204, 205, 304].includes(response.status)) return undefined
  const text = await response.text()
  if (!text) return undefined
  const type = response.headers.get('content-type') ?? ''
  if (!type || type.includes('json')) {
    try {
      return JSON.parse(text)
    } catch {
      return text
    }
  }
  return text
}

async function attempt(url: string, init: RequestInit, responseType: ApiOptions['responseType']): Promise<unknown> {
  let response: Response
  try {
    response = await fetch(url, init)
  } catch (e) {
    throw new ApiError(`Request to ${url} failed: ${(e as Error)?.message ?? 'no response'}`, {})
  }
  const failed = response.status >= 400 && response.status <= 599
  if (!failed && responseType === 'blob') return response.blob()
  const data = await parseBody(response)
  if (failed) {
    throw new ApiError(`${response.status} ${response.statusText}`.trim(), {
      status: response.status,
      statusText: response.statusText,
      data,
      response,
    })
  }
  return data
}

export async function apiFetch<T = unknown>(path: string, options: ApiOptions = {}): Promise<T> {
  const method = options.method ?? 'GET'
  const headers: Record<string, string> = { ...(options.headers ?? {}) }
  const inHost = isDesktopHost()
  if (inHost) {
    const token = await getToken()
    if (token) headers.Authorization = `Bearer ${token}`
  }
  if (activeWorkspaceId.value) headers['X-Workspace-Id'] = activeWorkspaceId.value
  headers['X-Timezone'] = localTimeZone()
  let body: BodyInit | undefined
  if (options.body !== undefined && options.body !== null) {
    const lower = Object.keys(headers).map((k) => k.toLowerCase())
    if (!lower.includes('content-type')) headers['content-type'] = 'application/json'
    if (!lower.includes('accept')) headers.accept = 'application/json'
    // a large body may come already encoded, made away from the page's thread
    body = options.body instanceof Blob ? options.body : JSON.stringify(options.body)
  }
  const init: RequestInit = { method, headers, body, cache: 'no-store' }
  if (!inHost) init.credentials = 'include'
  const url = buildUrl(path, options.query)
  try {
    return (await attempt(url, init, options.responseType)) as T
  } catch (e) {
    const status = (e as ApiError).status
    if (WRITES.has(method) || (status !== undefined && !RETRY_STATUSES.has(status))) throw e
    return (await attempt(url, init, options.responseType)) as T
  }
}
