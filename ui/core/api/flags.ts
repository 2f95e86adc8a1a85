import { apiFetch } from './client'

/** The feature flags of the active workspace; a flag the service leaves out is off. */
export async function featureFlags(): Promise<Record<string, boolean>> {
  const res = await apiFetch<Record<string, boolean> | null>('/api/feature-flags')
  return res && typeof res === 'object' ? res : {}
}
