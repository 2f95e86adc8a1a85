// What each role sees in the workspace settings and on the member and invitation lists. The service
// enforces the same rules; these only decide which tabs and buttons are offered.
import type { PageTab } from '../core/components/tabs'
import type { Role } from '../core/records'
import { may } from '../core/permissions'
import type { InvitableRole } from '../core/api/members'

export const WORKSPACE_SETTINGS_BASE = '/workspace/settings'

const tab = (id: string, label: string, icon: string): PageTab => ({
  id,
  label,
  icon,
  to: id === 'general' ? WORKSPACE_SETTINGS_BASE : `${WORKSPACE_SETTINGS_BASE}/${id}`,
})

const TEAM_TABS: PageTab[] = [
  tab('general', 'General', 'i-lucide-settings'),
  tab('rates', 'Rates', 'i-lucide-coins'),
  tab('members', 'Members', 'i-lucide-users'),
  tab('invitations', 'Invitations', 'i-lucide-mail'),
  tab('danger', 'Danger zone', 'i-lucide-triangle-alert'),
]

/** The settings tabs of a workspace: a personal one has only its rates. */
export function workspaceTabs(personal: boolean): PageTab[] {
  return personal ? TEAM_TABS.filter((t) => t.id === 'rates') : TEAM_TABS
}

export interface VisibleActions {
  saveGeneral: boolean
  deleteWorkspace: boolean
  editRates: boolean
  /** the per-member menu (change role, remove) on every row but one's own */
  memberMenus: boolean
  invite: boolean
  /** cancel and resend on each pending invitation */
  manageInvitations: boolean
}

export function visibleActions(role: Role): VisibleActions {
  return {
    saveGeneral: may(role, 'updateWorkspace'),
    deleteWorkspace: may(role, 'deleteWorkspace'),
    editRates: may(role, 'updateWorkspace'),
    memberMenus: may(role, 'manageMembers'),
    invite: may(role, 'inviteMembers'),
    manageInvitations: may(role, 'inviteMembers'),
  }
}

export const INVITABLE_ROLES: { label: string; value: InvitableRole }[] = [
  { label: 'Admin', value: 'admin' },
  { label: 'Member', value: 'member' },
  { label: 'Viewer', value: 'viewer' },
]

/** The roles a member's menu offers: every invitable role but the one they hold. */
export function roleChoices(current: Role): InvitableRole[] {
  return INVITABLE_ROLES.map((r) => r.value).filter((r) => r !== current)
}
