// The project and tag choices every entry editor offers, read from the project and tag stores, and the
// projects and tags an editor creates from a typed name.
import { computed } from 'vue'
import type { ProjectWrite, TagWrite } from '../core/records'
import { useProjectStore, useTagStore } from './stores'

export const MUTED_COLOR = 'var(--ui-text-muted)'

/**
 * The name a picker offers to create from its search text: the text trimmed, or null when it is blank
 * or a choice of that name exists already (names are unique regardless of case).
 */
export function newChoiceName(term: string, names: readonly string[]): string | null {
  const name = (term ?? '').trim()
  if (!name) return null
  const key = name.toLocaleLowerCase()
  return names.some((n) => n.trim().toLocaleLowerCase() === key) ? null : name
}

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
  const newProjectName = (term: string) => newChoiceName(term, projects.projects.map((p) => p.name))
  const newTagName = (term: string) => newChoiceName(term, tags.tags.map((t) => t.name))
  // Only the name is sent: the service gives what is left out its defaults (a new project takes the
  // workspace's currency), as for any project made without the full form.
  const createProject = (name: string) => projects.create({ name } as ProjectWrite)
  const createTag = (name: string) => tags.create({ name } as TagWrite)
  return {
    projectOptions, tagOptions, projectColor, projectName, tagName, tagColor, hasProject,
    newProjectName, newTagName, createProject, createTag,
  }
}
