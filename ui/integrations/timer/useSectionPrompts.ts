// The two inline prompts of the timer's link section, each bound to one instance: a tracker project that
// maps to no local project, and an activity that no tag maps to. The prompts save the mapping; completing
// one here updates the timer fields, and the running entry with them.
import { ref } from 'vue'
import { useTimerStore } from '../../core/stores/timer'
import { useProjectStore } from '../../organisation/stores'
import { mappedProject } from '../links/projectAdoption'
import { useIntegrationStore } from '../store'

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

export function useSectionPrompts(onAutoTag: (instanceId: string, tagId: string) => void) {
  const store = useIntegrationStore()
  const timer = useTimerStore()
  const projects = useProjectStore()

  const project = ref<ProjectPrompt | null>(null)
  const activity = ref<ActivityPrompt | null>(null)
  const quietSync = () => void timer.syncIfRunning().catch(() => {})

  /** Makes the local project the tracker project maps to the timer's project; false when there is none. */
  function adoptMappedProject(instanceId: string, trackerProjectId: string): boolean {
    const known = (id: string) => projects.projects.some((p) => p.id === id)
    const mapped = mappedProject(store.getInstance(instanceId)?.projectMappings, trackerProjectId, known)
    if (!mapped) return false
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

  /** The tracker project now maps to a local one, which becomes the timer's project. */
  function projectMapped(localProjectId: string) {
    project.value = null
    timer.projectId = localProjectId
    quietSync()
  }

  /** A tag now stands for the activity: it joins the timer's tags as the instance's auto-tag. */
  function activityMapped(tagId: string) {
    const a = activity.value
    if (!a) return
    activity.value = null
    if (!timer.tagIds.includes(tagId)) timer.tagIds = [...timer.tagIds, tagId]
    onAutoTag(a.instanceId, tagId)
    quietSync()
  }

  return {
    project,
    activity,
    adoptMappedProject,
    showProject,
    showActivity,
    dropProject,
    dropActivity,
    projectMapped,
    activityMapped,
  }
}
