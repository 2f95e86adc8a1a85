// The service's integration calls: tracker kinds with the user's instances and their mappings, searches
// in a tracker, and the links of time entries to tracker items.
import { apiFetch } from './client'

export interface IntegrationCapabilities {
  canLinkIssues: boolean
  canPushTime: boolean
  canLinkProjects: boolean
  canImportProjects: boolean
  canMultipleInstances: boolean
}

/** One input of a kind's connection form; "password" marks a secret the service keeps sealed. */
export interface IntegrationSettingsField {
  key: string
  label: string
  type: string
  required?: boolean
  placeholder?: string
  hint?: string
}

export interface ActivityMappings {
  default?: string
  workspaces?: Record<string, string>
  projects?: Record<string, string>
}

export interface TagFieldMapping {
  tagId: string
  fieldId: number
  value: string
  format?: string
}

export interface BillableFieldMapping {
  fieldId: number
  trueValue?: string
  falseValue?: string
  format?: string
}

export interface CustomFieldMappings {
  tags?: TagFieldMapping[]
  billable?: BillableFieldMapping
}

export interface IntegrationInstance {
  instanceId: string
  name?: string
  enabled: boolean
  settings: Record<string, string>
  tagMappings?: Record<string, string>
  projectMappings?: Record<string, string>
  activityMappings?: ActivityMappings
  customFieldMappings?: CustomFieldMappings
}

export interface Integration {
  id: string
  name: string
  capabilities: IntegrationCapabilities
  settingsFields: IntegrationSettingsField[]
  instances: IntegrationInstance[]
}

/** Outcome of a test, create or save; a successful create also names the new instance. */
export interface IntegrationOutcome {
  ok: boolean
  error?: string
  instanceId?: string
}

export interface TrackerActivity {
  id: number
  name: string
}

export interface TrackerProjectPage {
  projects: { id: string; name: string }[]
  total: number
}

export interface TrackerCustomField {
  id: number
  name: string
  format?: string
  possibleValues?: string[]
}

export interface TrackerCustomFieldList {
  fields: TrackerCustomField[]
  available: boolean
}

/** An issue found by a search; pickers hand it on as the linked item. */
export interface TrackerIssue {
  id: string
  key: string
  title: string
  url: string
  projectId?: string
  projectName?: string
}

export type LinkType = 'issue' | 'project'

export interface LinkTarget extends TrackerIssue {
  type: LinkType
}

export interface LinkTargetSearch {
  targets: LinkTarget[]
  issuesFailed?: boolean
  projectsFailed?: boolean
}

export interface CreateInstanceBody {
  integrationId: string
  name: string
  enabled: boolean
  settings: Record<string, string>
}

export interface SaveInstanceBody {
  enabled: boolean
  name: string
  settings: Record<string, string>
}

export interface RetryOutcome {
  ok: boolean
  error?: string
  link?: import('../records').TimeEntryLink
}

/** Unlinking is done locally either way; not ok says what the tracker kept (time it could not remove). */
export interface UnlinkOutcome {
  ok: boolean
  error?: string
  /** Said with ok: the link is gone, but time it booked stays in a tracker this user cannot reach. */
  notice?: string
}

export interface LinkBody {
  linkType: LinkType
  externalIssueId: string
  externalIssueKey: string
  externalIssueTitle: string
  externalIssueUrl: string
  externalProjectName?: string
  activityId?: number
}

function list<T>(value: unknown, what: string): T[] {
  if (!Array.isArray(value)) throw new Error(`${what} is not a list`)
  return value as T[]
}

const instancePath = (instanceId: string) => `/api/integrations/${encodeURIComponent(instanceId)}`
const linkPath = (entryId: string, instanceId: string) =>
  `/api/time-entries/${encodeURIComponent(entryId)}/links/${encodeURIComponent(instanceId)}`

export const integrationsApi = {
  async list(): Promise<Integration[]> {
    return list<Integration>(await apiFetch('/api/integrations'), 'integration list')
  },
  create(body: CreateInstanceBody): Promise<IntegrationOutcome> {
    return apiFetch<IntegrationOutcome>('/api/integrations', { method: 'POST', body })
  },
  save(instanceId: string, body: SaveInstanceBody): Promise<IntegrationOutcome> {
    return apiFetch<IntegrationOutcome>(instancePath(instanceId), { method: 'PUT', body })
  },
  async remove(instanceId: string): Promise<void> {
    await apiFetch(instancePath(instanceId), { method: 'DELETE' })
  },
  /** `id` is the kind's id while no instance exists yet, else the instance's. */
  testConnection(id: string, settings: Record<string, string>): Promise<IntegrationOutcome> {
    return apiFetch<IntegrationOutcome>(`${instancePath(id)}/test`, { method: 'POST', body: { settings } })
  },
  async searchIssues(instanceId: string, q: string, projectId?: string): Promise<TrackerIssue[]> {
    const query: Record<string, string> = { q }
    if (projectId) query.projectId = projectId
    return list<TrackerIssue>(await apiFetch(`${instancePath(instanceId)}/issues`, { query }), 'issue search')
  },
  async searchTargets(instanceId: string, q: string): Promise<LinkTargetSearch> {
    const res = await apiFetch<LinkTargetSearch>(`${instancePath(instanceId)}/search`, { query: { q } })
    return { ...res, targets: list<LinkTarget>(res?.targets, 'link target search') }
  },
  listProjects(
    instanceId: string,
    options: { offset?: number; limit?: number; search?: string } = {},
  ): Promise<TrackerProjectPage> {
    const query: Record<string, string | number> = {}
    if (options.offset !== undefined) query.offset = options.offset
    if (options.limit !== undefined) query.limit = options.limit
    if (options.search) query.search = options.search
    return apiFetch<TrackerProjectPage>(`${instancePath(instanceId)}/projects`, { query })
  },
  async activities(instanceId: string): Promise<TrackerActivity[]> {
    return list<TrackerActivity>(await apiFetch(`${instancePath(instanceId)}/activities`), 'activity list')
  },
  customFields(instanceId: string): Promise<TrackerCustomFieldList> {
    return apiFetch<TrackerCustomFieldList>(`${instancePath(instanceId)}/custom-fields`)
  },
  async saveTagMappings(instanceId: string, tagMappings: Record<string, string>): Promise<void> {
    await apiFetch(`${instancePath(instanceId)}/tag-mappings`, { method: 'PATCH', body: { tagMappings } })
  },
  async saveProjectMappings(instanceId: string, projectMappings: Record<string, string>): Promise<void> {
    await apiFetch(`${instancePath(instanceId)}/project-mappings`, { method: 'PATCH', body: { projectMappings } })
  },
  async saveActivityMappings(instanceId: string, activityMappings: ActivityMappings): Promise<void> {
    await apiFetch(`${instancePath(instanceId)}/activity-mappings`, { method: 'PATCH', body: { activityMappings } })
  },
  async saveCustomFieldMappings(instanceId: string, customFieldMappings: CustomFieldMappings): Promise<void> {
    await apiFetch(`${instancePath(instanceId)}/custom-field-mappings`, {
      method: 'PATCH',
      body: { customFieldMappings },
    })
  },
  async link(entryId: string, instanceId: string, body: LinkBody): Promise<unknown> {
    return apiFetch(linkPath(entryId, instanceId), { method: 'PUT', body })
  },
  async unlink(entryId: string, instanceId: string): Promise<UnlinkOutcome> {
    const res = await apiFetch<Partial<UnlinkOutcome> | null>(linkPath(entryId, instanceId), { method: 'DELETE' })
    const text = (v: unknown) => (typeof v === 'string' && v ? v : undefined)
    if (res?.ok === false) return { ok: false, error: text(res.error) }
    const notice = text(res?.notice)
    return notice ? { ok: true, notice } : { ok: true }
  },
  retry(entryId: string, instanceId: string): Promise<RetryOutcome> {
    return apiFetch<RetryOutcome>(`${linkPath(entryId, instanceId)}/retry`, { method: 'POST' })
  },
}
