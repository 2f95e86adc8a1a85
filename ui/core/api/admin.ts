// Administration: feature flags with their overrides, and the bug reports users sent.
import { apiFetch } from './client'

export interface AdminFeatureFlag {
  id: string
  key: string
  description?: string
  enabled: boolean
  rolloutPercentage: number
  overrideCount: number
}

export interface FlagOverride {
  id: string
  userId?: string
  workspaceId?: string
  enabled: boolean
}

export type OverrideTarget = { userId: string } | { workspaceId: string }

export interface BugReport {
  id: string
  userName: string
  userEmail: string
  description: string
  createdAt: string
  pageUrl: string | null
  claritySessionUrl?: string | null
}

const flag = (id: string) => `/api/admin/feature-flags/${encodeURIComponent(id)}`
const asList = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : [])

export const listFlags = async () => asList<AdminFeatureFlag>(await apiFetch('/api/admin/feature-flags'))

export async function updateFlag(id: string, body: { enabled: boolean; rolloutPercentage?: number }): Promise<void> {
  await apiFetch(flag(id), { method: 'PUT', body })
}

export const listOverrides = async (flagId: string) => asList<FlagOverride>(await apiFetch(`${flag(flagId)}/overrides`))

export async function addOverride(flagId: string, target: OverrideTarget, enabled: boolean): Promise<void> {
  await apiFetch(`${flag(flagId)}/overrides`, { method: 'POST', body: { ...target, enabled } })
}

export async function removeOverride(flagId: string, overrideId: string): Promise<void> {
  await apiFetch(`${flag(flagId)}/overrides/${encodeURIComponent(overrideId)}`, { method: 'DELETE' })
}

export const listBugReports = async () => asList<BugReport>(await apiFetch('/api/admin/bug-reports'))
