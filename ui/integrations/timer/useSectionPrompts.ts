// The two inline prompts of the timer's link section, each bound to one instance: a tracker project that
// maps to no local project, and an activity that no tag maps to. Completing one updates the instance's
// mappings and the timer fields, and the running entry with them.
import { ref } from 'vue'
import { useTimerStore } from '../../core/stores/timer'
import type { Notifier } from '../../core/toast'
import { blankProjectForm, blankTagForm, formBody } from '../../organisation/forms'
import { useProjectStore, useTagStore } from '../../organisation/stores'
import { useIntegrationStore } from '../store'
import { failureText } from './failureText'

export interface ProjectPrompt {
  instanceId: string
  trackerProjectId: string
  name: string
}

export interface ActivityPrompt {
  instanceId: string
  activityId: number
  name: string
}

export function useSectionPrompts(notify: Notifier, onAutoTag: (instanceId: string, tagId: string) => void) {
  const store = useIntegrationStore()
  const timer = useTimerStore()
  const projects = useProjectStore()
  const tags = useTagStore()

  const project = ref<ProjectPrompt | null>(null)
  const activity = ref<ActivityPrompt | null>(null)
  const mappingProject = ref(false)
  const mappingTag = ref(false)
  const quietSync = () => timer.syncIfRunning().catch(() => {})

  /** Makes the local project the tracker project maps to the timer's project; false when there is none. */
  function adoptMappedProject(instanceId: string, trackerProjectId: string): boolean {
    const mapped = store.getInstance(instanceId)?.projectMappings?.[trackerProjectId]
    if (!mapped || !projects.projects.some((p) => p.id === mapped)) return false
    timer.projectId = mapped
    dropProject(instanceId)
    return true
  }

  const showProject = (instanceId: string, trackerProjectId: string, name: string) =>
    (project.value = { instanceId, trackerProjectId, name })
  const showActivity = (instanceId: string, activityId: number, name: string) =>
    (activity.value = { instanceId, activityId, name })
  function dropProject(instanceId: string) {
    if (project.value?.instanceId === instanceId) project.value = null
  }
  function dropActivity(instanceId: string) {
    if (activity.value?.instanceId === instanceId) activity.value = null
  }

  async function mapProject(localProjectId: string | (() => Promise<string>)): Promise<void> {
    const p = project.value
    if (!p || mappingProject.value) return
    mappingProject.value = true
    try {
      const target = typeof localProjectId === 'string' ? localProjectId : await localProjectId()
      const current = store.getInstance(p.instanceId)?.projectMappings ?? {}
      await store.saveProjectMappings(p.instanceId, { ...current, [p.trackerProjectId]: target })
      timer.projectId = target
      if (project.value === p) project.value = null
      await store.fetch()
      await quietSync()
    } catch (e) {
      notify('Failed to map project', 'error', failureText(e))
    } finally {
      mappingProject.value = false
    }
  }

  /** Maps to a live project of the same name (ignoring case), or to a new one. */
  function createProject(): Promise<void> {
    const name = project.value?.name ?? ''
    return mapProject(async () => {
      const same = projects.projects.find((p) => !p.archived && p.name.toLowerCase() === name.toLowerCase())
      if (same) return same.id
      return (await projects.create(formBody({ ...blankProjectForm(), name }))).id
    })
  }

  async function mapTag(tagId: string | (() => Promise<string>)): Promise<void> {
    const a = activity.value
    if (!a || mappingTag.value) return
    mappingTag.value = true
    try {
      const target = typeof tagId === 'string' ? tagId : await tagId()
      const current = store.getInstance(a.instanceId)?.tagMappings ?? {}
      await store.saveTagMappings(a.instanceId, { ...current, [target]: String(a.activityId) })
      if (!timer.tagIds.includes(target)) timer.tagIds = [...timer.tagIds, target]
      onAutoTag(a.instanceId, target)
      if (activity.value === a) activity.value = null
      await quietSync()
    } catch (e) {
      notify('Failed to map tag', 'error', failureText(e))
    } finally {
      mappingTag.value = false
    }
  }

  function createTag(): Promise<void> {
    const name = activity.value?.name ?? ''
    return mapTag(async () => (await tags.create({ ...blankTagForm(), name })).id)
  }

  return {
    project,
    activity,
    mappingProject,
    mappingTag,
    adoptMappedProject,
    showProject,
    showActivity,
    dropProject,
    dropActivity,
    mapProject,
    createProject,
    mapTag,
    createTag,
  }
}
