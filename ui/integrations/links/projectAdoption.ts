// Which local project a tracker project stands for: by the instance's project mappings, or, when a new
// mapping is made, by an existing project of the same name.
import type { Project } from '../../core/records'

/** The local project the mappings give for a tracker project, when it still exists. */
export function mappedProject(
  projectMappings: Record<string, string> | undefined,
  trackerProjectId: string | undefined,
  known: (projectId: string) => boolean = () => true,
): string | null {
  if (!trackerProjectId) return null
  const id = projectMappings?.[trackerProjectId]
  return id && known(id) ? id : null
}

/** The first tracker project that the mappings tie to a local project; it narrows the issue search. */
export function trackerProjectFor(projectMappings: Record<string, string> | undefined, projectId: string | null): string | null {
  if (!projectId) return null
  return Object.entries(projectMappings ?? {}).find(([, local]) => local === projectId)?.[0] ?? null
}

/** An active project with this name, compared without regard to case. */
export function projectNamed(projects: Project[], name: string): Project | undefined {
  const wanted = name.toLocaleLowerCase()
  return projects.find((p) => !p.archived && p.name.toLocaleLowerCase() === wanted)
}
