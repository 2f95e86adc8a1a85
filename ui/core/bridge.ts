// The seam to the desktop host. Inside the host a shim (see docs/bridge.md) is installed on
// window.__ORVELLA_HOST__ before the UI starts; in a plain browser every call is a no-op.

export type Unlisten = () => void

export interface HostShim {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>
  emit(event: string, payload?: unknown): void | Promise<void>
}

declare global {
  interface Window {
    __ORVELLA_HOST__?: HostShim
  }
}

function shim(): HostShim | undefined {
  return typeof window !== 'undefined' ? window.__ORVELLA_HOST__ : undefined
}

export function isDesktopHost(): boolean {
  return !!shim()
}

export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T | null> {
  const host = shim()
  if (!host) return null
  return (await host.invoke(command, args)) as T
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const host = shim()
  if (!host) return () => {}
  return await host.listen(event, handler)
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  const host = shim()
  if (!host) return
  await host.emit(event, payload)
}

// The host's persisted key-value store ("auth.json" holds the session token under "token").
export async function storeGet(file: string, key: string): Promise<string | null> {
  const v = await invoke<string | null>('store_get', { file, key })
  return typeof v === 'string' ? v : null
}

export async function storeSet(file: string, key: string, value: string | null): Promise<void> {
  if (value === null) await invoke('store_delete', { file, key })
  else await invoke('store_set', { file, key, value })
}
