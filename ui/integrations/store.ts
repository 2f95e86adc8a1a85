// The integration kinds with the user's instances, one list for the whole app, and the operations every
// view that links entries shares.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { activeWorkspaceId } from '../core/activeWorkspaceId'
import {
  integrationsApi,
  type ActivityMappings,
  type CreateInstanceBody,
  type CustomFieldMappings,
  type Integration,
  type IntegrationCapabilities,
  type IntegrationInstance,
  type LinkType,
  type SaveInstanceBody,
  type TrackerIssue,
} from '../core/api/integrations'

/** An enabled instance with what the linking views need of its kind. */
export interface EnabledInstance {
  instanceId: string
  instanceName: string
  adapterId: string
  adapterName: string
  capabilities: IntegrationCapabilities
}

/** The item a picker produced: an issue, or a tracker project for kinds that link projects. */
export type LinkedItem = TrackerIssue

/** A mapped activity id as a number; none for an absent, empty, zero, negative or non-numeric text. */
export function activityNumber(value: string | undefined | null): number | null {
  if (value == null || value === '') return null
  const n = Number(value)
  return Number.isFinite(n) && n > 0 ? n : null
}

/** The default activity of an instance's mappings: the project's, else the workspace's, else the fallback. */
export function defaultActivityOf(
  mappings: ActivityMappings | undefined,
  projectId: string | null | undefined,
  workspaceId: string | null | undefined,
): number | null {
  const m = mappings ?? {}
  const candidates = [
    projectId ? m.projects?.[projectId] : undefined,
    workspaceId ? m.workspaces?.[workspaceId] : undefined,
    m.default,
  ]
  const first = candidates.find((v) => v !== undefined)
  return activityNumber(first)
}

function enabledWith(list: Integration[], capability: keyof IntegrationCapabilities): EnabledInstance[] {
  const out: EnabledInstance[] = []
  for (const kind of list) {
    if (!kind.capabilities[capability]) continue
    for (const inst of kind.instances) {
      if (!inst.enabled) continue
      out.push({
        instanceId: inst.instanceId,
        instanceName: inst.name ?? '',
        adapterId: kind.id,
        adapterName: kind.name,
        capabilities: kind.capabilities,
      })
    }
  }
  return out
}

export const useIntegrationStore = defineStore('integrations', () => {
  const integrations = ref<Integration[]>([])
  const loading = ref(false)
  /** The last fetch failed: the list is unknown, which views must not show as "no integrations". */
  const failed = ref(false)

  const enabledWithIssueSearch = computed(() => enabledWith(integrations.value, 'canLinkIssues'))
  const enabledWithTimePush = computed(() => enabledWith(integrations.value, 'canPushTime'))

  async function fetch(): Promise<void> {
    loading.value = true
    try {
      integrations.value = await integrationsApi.list()
      failed.value = false
    } catch {
      integrations.value = []
      failed.value = true
    } finally {
      loading.value = false
    }
  }

  function adapterForInstance(instanceId: string): Integration | undefined {
    return integrations.value.find((k) => k.instances.some((i) => i.instanceId === instanceId))
  }

  function getInstance(instanceId: string): IntegrationInstance | undefined {
    for (const kind of integrations.value) {
      const found = kind.instances.find((i) => i.instanceId === instanceId)
      if (found) return found
    }
    return undefined
  }

  function patchInstance(instanceId: string, patch: Partial<IntegrationInstance>): void {
    const inst = getInstance(instanceId)
    if (inst) Object.assign(inst, patch)
  }

  const create = (body: CreateInstanceBody) => integrationsApi.create(body)
  const save = (instanceId: string, body: SaveInstanceBody) => integrationsApi.save(instanceId, body)

  async function remove(instanceId: string): Promise<void> {
    await integrationsApi.remove(instanceId)
    for (const kind of integrations.value) kind.instances = kind.instances.filter((i) => i.instanceId !== instanceId)
  }

  const testConnection = (id: string, settings: Record<string, string>) => integrationsApi.testConnection(id, settings)
  const searchIssues = (instanceId: string, q: string, projectId?: string) =>
    integrationsApi.searchIssues(instanceId, q, projectId)
  const searchTargets = (instanceId: string, q: string) => integrationsApi.searchTargets(instanceId, q)
  const listProjects = (instanceId: string, options?: { offset?: number; limit?: number; search?: string }) =>
    integrationsApi.listProjects(instanceId, options)
  const listCustomFields = (instanceId: string) => integrationsApi.customFields(instanceId)

  async function saveTagMappings(instanceId: string, map: Record<string, string>): Promise<void> {
    await integrationsApi.saveTagMappings(instanceId, map)
    patchInstance(instanceId, { tagMappings: { ...map } })
  }

  async function saveProjectMappings(instanceId: string, map: Record<string, string>): Promise<void> {
    await integrationsApi.saveProjectMappings(instanceId, map)
  }

  async function saveActivityMappings(instanceId: string, map: ActivityMappings): Promise<void> {
    await integrationsApi.saveActivityMappings(instanceId, map)
    patchInstance(instanceId, { activityMappings: map })
  }

  async function saveCustomFieldMappings(instanceId: string, map: CustomFieldMappings): Promise<void> {
    await integrationsApi.saveCustomFieldMappings(instanceId, map)
    patchInstance(instanceId, { customFieldMappings: map })
  }

  async function linkIssue(
    entryId: string,
    instanceId: string,
    item: LinkedItem,
    activityId?: number | null,
    linkType: LinkType = 'issue',
  ): Promise<unknown> {
    return integrationsApi.link(entryId, instanceId, {
      linkType,
      externalIssueId: item.id,
      externalIssueKey: item.key,
      externalIssueTitle: item.title,
      externalIssueUrl: item.url,
      ...(item.projectName ? { externalProjectName: item.projectName } : {}),
      ...(activityId != null ? { activityId } : {}),
    })
  }

  const unlinkIssue = (entryId: string, instanceId: string) => integrationsApi.unlink(entryId, instanceId)
  const retryPush = (entryId: string, instanceId: string) => integrationsApi.retry(entryId, instanceId)

  function defaultActivityFor(
    instanceId: string,
    projectId?: string | null,
    workspaceId: string | null = activeWorkspaceId.value,
  ): number | null {
    return defaultActivityOf(getInstance(instanceId)?.activityMappings, projectId, workspaceId)
  }

  return {
    integrations,
    loading,
    failed,
    enabledWithIssueSearch,
    enabledWithTimePush,
    fetch,
    create,
    save,
    remove,
    testConnection,
    searchIssues,
    searchTargets,
    listProjects,
    listCustomFields,
    saveTagMappings,
    saveProjectMappings,
    saveActivityMappings,
    saveCustomFieldMappings,
    linkIssue,
    unlinkIssue,
    retryPush,
    defaultActivityFor,
    adapterForInstance,
    getInstance,
  }
})
