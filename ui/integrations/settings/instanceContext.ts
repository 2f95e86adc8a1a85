// What the instance frame hands to its tabs. The frame shows a tab only while the instance is known and
// re-creates the tabs for another instance, so a tab keeps the instance id it started with.
import { inject, provide, type InjectionKey, type Ref } from 'vue'
import type { Integration, IntegrationInstance, TrackerActivity } from '../../core/api/integrations'
import type { Project, Tag } from '../../core/records'

export interface InstanceContext {
  /** Read once when a tab is set up: the frame re-creates its tabs for another instance. */
  instanceId: Ref<string>
  kind: Ref<Integration>
  /** The stored instance; a new object whenever the list is fetched again. */
  instance: Ref<IntegrationInstance>
  activities: Ref<TrackerActivity[]>
  activitiesLoading: Ref<boolean>
  activitiesError: Ref<string>
  tags: Ref<Tag[]>
  projects: Ref<Project[]>
  fetch: () => Promise<void>
}

const InstanceKey: InjectionKey<InstanceContext> = Symbol('integration instance')

export const provideInstance = (ctx: InstanceContext) => provide(InstanceKey, ctx)

export function useInstance(): InstanceContext {
  const ctx = inject(InstanceKey)
  if (!ctx) throw new Error('integration instance context missing')
  return ctx
}
