// The project and tag choices every entry editor offers, read from the project and tag stores.
import { computed } from 'vue'
import { useProjectStore, useTagStore } from './stores'

export const MUTED_COLOR = 'var(--ui-text-muted)'

export function useEntryOptions() {
  const projects = useProjectStore()
  const tags = useTagStore()
  const projectOptions = computed(() => [
    { label: 'No project', value: null as string | null },
    ...projects.projects.map((p) => ({ label: p.name, value: p.id })),
  ])
  const tagOptions = computed(() => tags.tags.map((t) => ({ label: t.name, value: t.id })))
  const projectColor = (id: string | null | undefined, fallback = MUTED_COLOR) =>
    (id && projects.projects.find((p) => p.id === id)?.color) || fallback
  const projectName = (id: string | null | undefined, fallback = 'No project') =>
    (id && projects.projects.find((p) => p.id === id)?.name) || fallback
  const tagName = (id: string) => tags.tags.find((t) => t.id === id)?.name ?? ''
  const tagColor = (id: string, fallback = MUTED_COLOR) => tags.tags.find((t) => t.id === id)?.color ?? fallback
  const hasProject = (id: string | null | undefined) => !!id && projects.projects.some((p) => p.id === id)
  return { projectOptions, tagOptions, projectColor, projectName, tagName, tagColor, hasProject }
}
