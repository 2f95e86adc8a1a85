// Members and pending invitations of a team workspace; the workspace is always named in the path.
import type { Role, WorkspaceMember } from '../records'
import { apiFetch } from './client'
import { workspaceMembers } from './workspaces'

export type InvitableRole = Exclude<Role, 'owner'>

export interface Invitation {
  id: string
  email: string
  role: InvitableRole
  expiresAt: string
}

const base = (workspaceId: string) => `/api/workspaces/${encodeURIComponent(workspaceId)}`

export const listMembers = (workspaceId: string): Promise<WorkspaceMember[]> => workspaceMembers(workspaceId)

export async function changeRole(workspaceId: string, userId: string, role: Role): Promise<void> {
  await apiFetch(`${base(workspaceId)}/members/${encodeURIComponent(userId)}`, { method: 'PUT', body: { role } })
}

export async function removeMember(workspaceId: string, userId: string): Promise<void> {
  await apiFetch(`${base(workspaceId)}/members/${encodeURIComponent(userId)}`, { method: 'DELETE' })
}

/** The owner makes one of the admins the owner and becomes an admin; answers the members afterwards. */
export async function transferOwnership(workspaceId: string, userId: string): Promise<WorkspaceMember[]> {
  const list = await apiFetch<WorkspaceMember[]>(`${base(workspaceId)}/transfer-ownership`, { method: 'POST', body: { userId } })
  return Array.isArray(list) ? list : []
}

export async function listInvitations(workspaceId: string): Promise<Invitation[]> {
  const list = await apiFetch<Invitation[]>(`${base(workspaceId)}/invitations`)
  return Array.isArray(list) ? list : []
}

export const invite = (workspaceId: string, email: string, role: InvitableRole) =>
  apiFetch<Invitation>(`${base(workspaceId)}/invitations`, { method: 'POST', body: { email, role } })

/** Mails the invitation again with a new link, valid for the full time from now. */
export const resendInvitation = (workspaceId: string, invitationId: string) =>
  apiFetch<Invitation>(`${base(workspaceId)}/invitations/${encodeURIComponent(invitationId)}/resend`, { method: 'POST' })

export async function cancelInvitation(workspaceId: string, invitationId: string): Promise<void> {
  await apiFetch(`${base(workspaceId)}/invitations/${encodeURIComponent(invitationId)}`, { method: 'DELETE' })
}
