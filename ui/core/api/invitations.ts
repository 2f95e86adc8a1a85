import type { InvitationView } from '../records'
import { apiFetch } from './client'

export const getInvitation = (token: string) => apiFetch<InvitationView>(`/api/invitations/${encodeURIComponent(token)}`)

export const acceptInvitation = (token: string) =>
  apiFetch<{ workspaceId: string; workspaceName: string }>('/api/invitations/accept', { method: 'POST', body: { token } })

export async function declineInvitation(token: string): Promise<void> {
  await apiFetch('/api/invitations/decline', { method: 'POST', body: { token } })
}
