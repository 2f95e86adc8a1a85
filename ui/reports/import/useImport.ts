// The import view's state: the chosen file, what was read from it and its mappings, and the send. The
// entries themselves stay in the import worker (ImportSession). One instance per visit of the view;
// leaving it discards everything.
import { plural } from '../../core/format'
import { computed, onBeforeUnmount, ref, shallowRef, watch } from 'vue'
import { errorMessage } from '../../core/api/client'
import { importEntries, type ImportResult } from '../../core/api/imports'
import { requestRefresh } from '../../core/revision'
import { useWorkspaceStore } from '../../core/stores/workspace'
import { useNotify } from '../../core/toast'
import { useProjectStore, useTagStore } from '../../organisation/stores'
import { configuredInstanceIds } from './configuredInstances'
import { fileProblem } from './fileCheck'
import type { FileSummary, PreviewPage } from './importData'
import { ImportSession } from './importSession'
import { choose, mapNames, type MappingChoice } from './mapping'
import type { PreviewFilter } from './preview'
import { creations, figuresOf, unconfiguredInstances } from './summary'
import { ImportFileError, type DateOrder, type ImportMapping } from './types'

export type ImportStep = 'upload' | 'mapping' | 'summary'
export type ImportState = 'confirm' | 'importing' | 'done'
export type DateFormatChoice = 'auto' | DateOrder

const NO_FIGURES = figuresOf([])

/** Plain copies: reactive objects cannot be posted to a worker. */
const plain = (mappings: ImportMapping[]) => mappings.map((m) => ({ ...m }))

export function useImport() {
  const projects = useProjectStore()
  const tags = useTagStore()
  const workspaces = useWorkspaceStore()
  const notify = useNotify()

  const step = ref<ImportStep>('upload')
  const file = shallowRef<File | null>(null)
  const dateFormat = ref<DateFormatChoice>('auto')
  const summary = shallowRef<FileSummary | null>(null)
  const projectMappings = ref<ImportMapping[]>([])
  const tagMappings = ref<ImportMapping[]>([])
  const detectedFormat = computed(() => summary.value?.format ?? null)
  const uploadError = ref('')
  const parsing = ref(false)
  const progress = ref(0)
  const importState = ref<ImportState>('confirm')
  const result = ref<ImportResult | null>(null)
  const importError = ref('')
  const configured = shallowRef<ReadonlySet<string>>(new Set())

  const figures = computed(() => summary.value?.figures ?? NO_FIGURES)
  const newProjectCount = computed(() => creations(projectMappings.value))
  const newTagCount = computed(() => creations(tagMappings.value))
  const missingInstances = computed(() => unconfiguredInstances(summary.value?.instanceIds ?? [], configured.value))

  let session: ImportSession | null = null
  onBeforeUnmount(() => session?.dispose())

  function chooseFile(chosen: File) {
    const problem = fileProblem(chosen)
    if (problem) {
      uploadError.value = problem
      return
    }
    file.value = chosen
    uploadError.value = ''
    summary.value = null
  }

  function removeFile() {
    file.value = null
    uploadError.value = ''
    summary.value = null
  }

  async function next() {
    const chosen = file.value
    if (!chosen || parsing.value) return
    parsing.value = true
    progress.value = 0
    uploadError.value = ''
    summary.value = null
    session ??= new ImportSession()
    try {
      const [read, instances] = await Promise.all([
        session.parse(chosen, dateFormat.value === 'auto' ? undefined : dateFormat.value, (share) => (progress.value = share)),
        configuredInstanceIds(),
        projects.fetch(),
        tags.fetch(),
      ])
      // another file was chosen or this one removed meanwhile
      if (file.value !== chosen) return
      summary.value = read
      // without the lists every name would look new; that is a failure, not an empty workspace
      if (projects.failed || tags.failed) throw new ImportFileError('Failed to load your projects and tags. Please try again.')
      if (!read.entryCount) throw new ImportFileError('No entries found in file.')
      configured.value = instances
      projectMappings.value = mapNames(read.projectNames, projects.projects)
      tagMappings.value = mapNames(read.tagNames, tags.tags)
      step.value = 'mapping'
    } catch (e) {
      if ((e as Error)?.name === 'AbortError' || file.value !== chosen) return
      uploadError.value = e instanceof ImportFileError ? e.message : 'Failed to parse file.'
    } finally {
      parsing.value = false
    }
  }

  function loadPreview(filter: PreviewFilter, query: string, page: number): Promise<PreviewPage> {
    return session ? session.preview(filter, query, page) : Promise.resolve({ total: 0, entries: [] })
  }

  function chooseProject(importName: string, choice: MappingChoice) {
    projectMappings.value = choose(projectMappings.value, importName, choice, projects.projects)
  }

  function chooseTag(importName: string, choice: MappingChoice) {
    tagMappings.value = choose(tagMappings.value, importName, choice, tags.tags)
  }

  function review() {
    if (!figures.value.validCount) return
    importState.value = 'confirm'
    step.value = 'summary'
  }

  function backToUpload() {
    step.value = 'upload'
  }

  /** From the summary, or after a failed send: the mappings stay as they were chosen. */
  function backToMapping() {
    importState.value = 'confirm'
    importError.value = ''
    step.value = 'mapping'
  }

  async function runImport() {
    if (!session || importState.value === 'importing') return
    importState.value = 'importing'
    result.value = null
    importError.value = ''
    try {
      const body = await session.request(plain(projectMappings.value), plain(tagMappings.value))
      result.value = await importEntries(new Blob([body], { type: 'application/json' }))
      notify(`Imported ${plural(result.value.created, 'time entry', 'time entries')}`, 'success')
      requestRefresh()
      // the new projects and tags belong in the lists
      if (result.value.newProjects.length || result.value.newTags.length) void Promise.all([projects.fetch(), tags.fetch()])
    } catch (e) {
      const message = errorMessage(e)
      importError.value = message ? await session.inFileRows(message).catch(() => message) : 'Import failed.'
      notify('Import failed', 'error')
    }
    importState.value = 'done'
  }

  // Mappings name the records of one workspace: after a switch they would point elsewhere.
  watch(
    () => workspaces.activeId,
    () => {
      if (step.value === 'upload' || importState.value === 'importing' || result.value) return
      step.value = 'upload'
      importState.value = 'confirm'
    },
  )

  return {
    step, file, dateFormat, summary, projectMappings, tagMappings, detectedFormat, uploadError, parsing, progress,
    importState, result, importError, figures, newProjectCount, newTagCount, missingInstances,
    projects: computed(() => projects.projects), tags: computed(() => tags.tags),
    chooseFile, removeFile, next, loadPreview, chooseProject, chooseTag, review, backToUpload, backToMapping, runImport,
  }
}

export type ImportFlow = ReturnType<typeof useImport>
