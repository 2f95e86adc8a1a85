// The seam to the desktop host. Inside the host a shim (see docs/bridge.md) is installed on
// window.__ORVELLA_HOST__ before the UI starts; in a plain browser every call is a no-op.
import type { HostCommand, HostReply, InvokeArgs, StoreValue } from './hostCommands'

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

/** Runs a host command; null outside the host. The reply is the host's, trusted to match the map. */
export async function invoke<C extends HostCommand>(command: C, ...args: InvokeArgs<C>): Promise<HostReply<C> | null> {
  const host = shim()
  if (!host) return null
  return (await host.invoke(command, args[0] ?? {})) as HostReply<C>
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
  const v = await invoke('store_get', { file, key })
  return typeof v === 'string' ? v : null
}

export async function storeSet(file: string, key: string, value: Exclude<StoreValue, null> | null): Promise<void> {
  if (value === null) await invoke('store_delete', { file, key })
  else await invoke('store_set', { file, key, value })
}
